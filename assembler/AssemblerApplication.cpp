// zkasm's options and run.
#include "assembler/AssemblerApplication.h"

#include <cstring>

#include "assembler/AssemblerParser.h"
#include "core/File.h"
#include "core/FileManager.h"
#include "platform/OutputFile.h"

namespace {

constexpr char kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -o <file>        Place output in <file>\n";
constexpr char kVersion[] = "5.52";
constexpr char kDefaultOutput[] = "output.zkc";
constexpr int kReadMode = 0x01;

}  // namespace

AssemblerApplication::AssemblerApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), output_path_(kDefaultOutput) {}

AssemblerApplication::~AssemblerApplication() = default;

int AssemblerApplication::LongOptionTakesArgument(const char* /*name*/) { return 0; }

int AssemblerApplication::ShortOptionTakesArgument(char letter) { return letter == 'o'; }

int AssemblerApplication::HandleShortOption(char letter, const char* value) {
    if (letter == 'o') return SetOptionText(value, output_path_);
    return ReportError(String("Invalid option '-") + letter + "'");
}

int AssemblerApplication::HandleLongOption(const char* name, const char* /*value*/) {
    if (std::strcmp(name, "help") == 0) {
        WriteUsage(kUsage);
        done_ = true;
        return 1;
    }
    if (std::strcmp(name, "version") == 0) {
        WriteVersion(kVersion);
        done_ = true;
        return 1;
    }
    return ReportError(String("Invalid option '--") + name + "'");
}

int AssemblerApplication::ValidateArguments() {
    if (first_input_ >= ArgumentCount()) {
        ReportError(String("No input file specified"));
        return 0;
    }
    // One assembly text makes one compiled file: a second input would be passed over unread.
    if (first_input_ + 1 < ArgumentCount()) {
        ReportError(String("Only one input file may be specified"));
        return 0;
    }
    return 1;
}

int AssemblerApplication::ReportAssemblerError(int code, const char* file, int32_t line,
                                               const String& message) {
    String text(file);
    text += ':';
    text += line;
    text += ": AE_";
    text += code;
    text += ": ";
    text += message;
    text += '\n';
    return WriteString(text);
}

bool AssemblerApplication::SameFile(const char*, const char*) { return false; }

void AssemblerApplication::ReportSameFile(const char* input_path) {
    ReportError(String("Output file '") + output_path_ + "' is the same as input file '" +
                input_path + "'");
}

bool AssemblerApplication::WriteOutput(AssemblerParser* parser) {
    OutputFile output(output_path_.Text());
    // The input is open: a name that leads to it now, by whatever way, is refused.
    output.AddInput(Arguments()[first_input_]);
    ReportLockWaits(output, output_path_.Text());
    if (!output.Prepare()) {
        if (!output.SameInput().empty()) {
            ReportSameFile(output.SameInput().c_str());
        } else {
            ReportError(String("Unable to create '") + output_path_ +
                        "': " + output.Error().c_str());
        }
        return false;
    }
    // The container moves about in its file: a device, FIFO or terminal written in place gets
    // the finished file in order instead. No file holds it meanwhile, so that a file-size limit,
    // which bounds regular files alone, bounds only a regular output.
    bool in_order = output.HowWritten() == OutputFile::Way::kInPlace;
    if (parser->WriteCompiledFile(output.WritePath(), signature_, output_path_.Text(), in_order) !=
        0) {
        return false;  // the output is discarded as it goes
    }
    if (!output.Commit()) {
        ReportError(String("Unable to write '") + output_path_ + "': " + output.Error().c_str());
        return false;
    }
    return true;
}

int AssemblerApplication::Run() {
    first_input_ = ParseCommandLine();
    if (first_input_ < 0) return 1;
    if (done_) return 0;
    if (!ValidateArguments()) return 1;
    const char* input_path = Arguments()[first_input_];
    // Writing the compiled file over its own assembly text would lose the text.
    if (SameFile(output_path_.Text(), input_path)) {
        ReportSameFile(input_path);
        return 1;
    }
    FileManager* manager = GetFileManager();
    File* input = manager->Open(input_path, kReadMode);
    if (input == nullptr) {
        ReportError(String("Unable to open '") + input_path + "': " + manager->Error());
        return 1;
    }
    int result = 1;
    AssemblerParser* parser = new AssemblerParser(this, input, input_path);
    if (parser->Mapped() && parser->Parse() == 0 && parser->EndOfInput() == 0 &&
        WriteOutput(parser)) {
        result = 0;
    }
    // The input is read as the parse goes: a file that cannot be read, at its start or
    // further on, is reported as one that cannot be opened.
    if (!parser->Mapped()) {
        ReportError(String("Unable to open '") + input_path + "': " + parser->MapError());
    }
    delete parser;
    delete input;
    return result;
}
