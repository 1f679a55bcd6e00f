// What the test host's character appenders last received, exactly as the host function's int
// parameter arrived: tests read it to see how a library's forwarder widened the byte.
#pragma once

struct TestHostLog {
    static int last_concat_char;
    static int last_concat_hex_char;
};
