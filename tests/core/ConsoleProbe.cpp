// console_probe: a small console program on ConsoleApplication with the
// assembler's command line (-o file, --help, --version, one input file; plus
// --partial-line, which writes text without a line end and stops), so
// that end-to-end tests can check option scanning, messages, output flushing
// and exit codes. Its "work" is copying the input file to the output file.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ConsoleApplication.h"
#include "core/Output.h"

namespace {

const char kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -o <file>        Place output in <file>\n";

class ProbeApplication : public ConsoleApplication {
   public:
    ProbeApplication(int argc, char** argv)
        : ConsoleApplication(argc, argv), output_path_("output.zkc", -1) {}

    int LongOptionTakesArgument(const char* /*name*/) override { return 0; }
    int ShortOptionTakesArgument(char letter) override { return letter == 'o'; }

    int HandleShortOption(char letter, const char* value) override {
        if (letter == 'o') return SetOptionText(value, output_path_);
        return ReportError(String("Invalid option '-", -1) + letter + "'");
    }

    int HandleLongOption(const char* name, const char* /*value*/) override {
        if (std::strcmp(name, "help") == 0) {
            WriteUsage(kUsage);
            done_ = true;
            return 1;
        }
        if (std::strcmp(name, "version") == 0) {
            WriteVersion("5.52");
            done_ = true;
            return 1;
        }
        if (std::strcmp(name, "partial-line") == 0) {
            // Text without a line end waits in the console buffer until the end.
            GetOutput()->Write("no line end", -1);
            done_ = true;
            return 1;
        }
        return ReportError(String("Invalid option '--", -1) + name + "'");
    }

    const char* SystemErrorText() override {
        std::snprintf(error_text_, sizeof error_text_, "%s", std::strerror(errno));
        return error_text_;
    }

    int Run() {
        int first = ParseCommandLine();
        if (first < 0) return 1;
        if (done_) return 0;
        if (first >= ArgumentCount()) {
            ReportError(String("No input file specified", -1));
            return 1;
        }
        const char* input_path = Arguments()[first];
        std::FILE* input = std::fopen(input_path, "rb");
        if (input == nullptr) {
            ReportError(String("Unable to open '", -1) + input_path + "': " + SystemErrorText());
            return 1;
        }
        std::FILE* output = std::fopen(output_path_.Text(), "wb");
        if (output == nullptr) {
            ReportError(String("Unable to create '", -1) + output_path_ +
                        "': " + SystemErrorText());
            std::fclose(input);
            return 1;
        }
        char block[4096];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, input)) > 0)
            std::fwrite(block, 1, n, output);
        std::fclose(input);
        std::fclose(output);
        return 0;
    }

   private:
    String output_path_;
    bool done_ = false;
    char error_text_[256] = "";
};

}  // namespace

int main(int argc, char** argv) {
    ProbeApplication application(argc, argv);
    return application.Run();
}
