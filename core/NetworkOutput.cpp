#include "core/NetworkOutput.h"

#include <new>

#include "core/NetworkConnection.h"

NetworkOutput::NetworkOutput(Output* owner, NetworkConnection* connection, int size, int timeout)
    : BufferedOutput(size), owner_(owner), timeout_(timeout), connection_(connection) {}

// The last resort for bytes the owner did not flush. A connection whose write fails makes its
// error text, which can run out of memory; nothing may leave a destructor, and the bytes are
// then lost as with any failed write here.
NetworkOutput::~NetworkOutput() {
    try {
        Flush();
    } catch (const std::bad_alloc&) {
    }
}

int NetworkOutput::WriteDirect(const char* data, int length) {
    return owner_->WriteDirect(data, length);
}

int NetworkOutput::OutputHeader(char* name, int name_length, int adopt_name, char* value,
                                int value_length, int adopt_value) {
    return owner_->OutputHeader(name, name_length, adopt_name, value, value_length, adopt_value);
}

int NetworkOutput::Sink(const char* data, int length) {
    return connection_->Write(data, length, timeout_);
}

String& NetworkOutput::ConnectionError() { return connection_->Error(); }
