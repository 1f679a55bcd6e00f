/*
 * Drives the command-line compiler: it parses options into warning, pedantic, version, define and
 * output settings, then compiles each input file in order into one output file. Run calls
 * ParseCommandLine, which calls back into the option handlers here, then ValidateArguments, then
 * OpenOutput. OpenOutput stages the output through an OutputFile and writes it through a buffered
 * FileOutput. Run then picks one parser by the -d and -L flags, feeds it one Tokenizer per source,
 * and on success flushes and commits the output with FinishOutput. Failures after argument parsing
 * end in DiscardOutput, so a failed run never reaches Commit.
 */
#include "compiler/CompilerApplication.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "compiler/CoverageCompilerParser.h"
#include "compiler/DoxygenCompilerParser.h"
#include "compiler/ExternalCallManager.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/FileOutput.h"
#include "compiler/Tokenizer.h"
#include "core/File.h"
#include "core/FileManager.h"
#include "core/Output.h"
#include "core/String.h"
#include "platform/OutputFile.h"

namespace {

// Lowest version -C accepts; the highest is the compiler's own version, read from kVersionText.
constexpr double kMinimumEngineVersion = 4.0;
// Truncation lets a shorter new output replace a longer existing file without leaving the old tail
// behind.
constexpr int kOutputMode =
    FileManager::kOpenWrite | FileManager::kOpenCreate | FileManager::kOpenTruncate;
// Warnings with this number or higher start suppressed; -W clears that bit for each warning it
// names.
constexpr int kFirstDefaultSuppressed = 50;

const char kUsage[] =
    "Usage: %s [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -b <file>        Search .DLL/.so <file> for unresolved function calls\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <file>        Place output in <file>\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -p <level>       Warn on various pedantic syntax issues\n"
    "  -P <level>       Error on various pedantic syntax issues\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "  -L               Generate a list of line numbers containing code\n"
    "  -D <token>       Define a value for use in ZkIFDEF and ZkIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "  -A               Make access private by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "\n"
    "<level> may be one or a comma separated list of the following:\n"
    "    scope     Warn or error on unscoped variables.\n"
    "    lock      Warn or error on ZkFUNCTIONRETURN inside ZkLOCKFILE.\n"
    "    capture   Warn or error on ZkFUNCTIONRETURN inside ZkCAPTURE.\n"
    "    async     Warn or error on ZkFUNCTIONRETURN inside ZkASYNC.\n"
    "  or\n"
    "    all       All of the above options.\n";

// Case-insensitive, so "ALL" and "All" also select every warning or every pedantic check.
bool IsAll(const char* text) { return EqualsNoCase(text, static_cast<int>(strlen(text)), "all"); }

// Adapts the pointer-and-length EqualsNoCase to a string piece; an empty piece matches none of the
// words used here.
bool EqualsNoCase(const std::string& piece, const char* word) {
    return ::EqualsNoCase(piece.data(), static_cast<int>(piece.size()), word);
}

// A decimal number at the start of the text: white space, sign, digits with
// an optional fraction and exponent; reading stops at the first character
// that cannot continue the number. No number gives 0.
double ReadDecimal(const char* text) {
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    const char* start = p;
    if (*p == '+' || *p == '-') p++;
    int digits = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        p++;
        digits++;
    }
    if (*p == '.') {
        p++;
        while (isdigit(static_cast<unsigned char>(*p))) {
            p++;
            digits++;
        }
    }
    // A sign or point with no digits, such as "-" or ".", counts as no number.
    if (digits == 0) return 0;
    // The exponent is taken only when a digit follows "e" and its optional sign, so "1e" and "2e+"
    // read as 1 and 2; "4.2.1" reads as 4.2 because the second point ends the number.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') e++;
        if (isdigit(static_cast<unsigned char>(*e))) {
            while (isdigit(static_cast<unsigned char>(*e))) e++;
            p = e;
        }
    }
    // Only the scanned span goes to strtod, so strtod never reads past the number the scanner
    // accepted.
    std::string number(start, p - start);
    return strtod(number.c_str(), nullptr);
}

// A decimal integer at the start of the text: white space, sign, digits;
// reading stops at the first non-digit. No number gives 0.
int ReadInteger(const char* text) {
    const char* p = text;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        // Digits stop accumulating once the value reaches 0x7FFFFFFF, and the clamp below pulls
        // back any last overshoot. So "99999999999" gives 2147483647 and "-99999999999" gives
        // -2147483647.
        if (value < 0x7FFFFFFF) value = value * 10 + (*p - '0');
        p++;
    }
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    return static_cast<int>(negative ? -value : value);
}

// One piece of a warning list: an optional '-', decimal digits or "0x" and
// hexadecimal digits; any other character makes the piece 0.
int ReadWarningNumber(const std::string& piece) {
    size_t i = 0;
    bool negative = false;
    if (i < piece.size() && piece[i] == '-') {
        negative = true;
        i++;
    }
    int base = 10;
    // A "0x" prefix switches to base 16, so "0x1F" gives 31 while "1F" gives 0.
    if (i + 1 < piece.size() && piece[i] == '0' && (piece[i + 1] == 'x' || piece[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty piece, a lone "-" or a bare "0x" gives 0.
    if (i >= piece.size()) return 0;
    long long value = 0;
    for (; i < piece.size(); i++) {
        int c = static_cast<unsigned char>(piece[i]);
        int digit;
        if (isdigit(c)) {
            digit = c - '0';
        } else if (base == 16 && isxdigit(c)) {
            digit = tolower(c) - 'a' + 10;
        } else {
            return 0;
        }
        // Growth stops once the value passes a million, which keeps it within int however many
        // digits follow.
        if (value < 1000000) value = value * base + digit;
    }
    // A leading '-' gives a negative number, which SetWarningFlags rejects as below 1.
    return static_cast<int>(negative ? -value : value);
}

// "%f" without trailing zeros and then without a trailing point.
std::string TrimmedFixed(double value) {
    char text[512];
    // 4.5 prints as "4.500000" and trims to "4.5"; 4 trims to "4." and then to "4".
    snprintf(text, sizeof(text), "%f", value);
    std::string result = text;
    if (result.find('.') != std::string::npos) {
        while (!result.empty() && result.back() == '0') result.pop_back();
        if (!result.empty() && result.back() == '.') result.pop_back();
    }
    return result;
}

}  // namespace

CompilerApplication::CompilerApplication(int argc, char** argv)
    : ConsoleApplication(argc, argv), first_input_(argc) {
    // Both the ceiling for -C and the default target come from the compiler's own version text.
    maximum_engine_version_ = ReadDecimal(kVersionText);
    target_engine_version_ = ReadDecimal(kVersionText);
    // Warning numbers from kFirstDefaultSuppressed upward start suppressed; lower ones start with
    // no flags.
    for (int i = 0; i < kWarningCount; i++)
        warning_flags_[i] = i >= kFirstDefaultSuppressed ? kSuppressed : 0;
}

CompilerApplication::~CompilerApplication() { DiscardOutputObjects(); }

void CompilerApplication::DiscardOutputObjects() {
    // The stream is deleted before the file it writes to, and both pointers are cleared so a later
    // delete does nothing.
    delete output_stream_;
    output_stream_ = nullptr;
    delete output_file_;
    output_file_ = nullptr;
}

int CompilerApplication::Report(const std::string& message) {
    // Returns ReportError's result, which the option handlers and OpenOutput return as their own
    // status.
    return ReportError(String(message.c_str()));
}

void CompilerApplication::WriteDiagnosticText(const std::string& text) {
    WriteString(String(text.data(), static_cast<int>(text.size())));
}

// No long option takes a value, so --help and --version are matched by name alone.
int CompilerApplication::LongOptionTakesArgument(const char*) { return 0; }

int CompilerApplication::ShortOptionTakesArgument(char letter) {
    // Letters listed here take a value; -d, -L, -f, -F and -A are plain switches.
    return strchr("CDOPWXbopw", letter) != nullptr;
}

int CompilerApplication::HandleLongOption(const char* name, const char*) {
    if (strcmp(name, "help") == 0) {
        // The program name goes in whole, however long.
        WriteUsage(kUsage);
        GetOutput()->Flush();
        // done_ makes Run return 0 before opening any output.
        done_ = 1;
        return 1;
    }
    if (strcmp(name, "version") == 0) {
        std::string text = std::string(kVersionText) + "\n";
        GetOutput()->Write(text.data(), static_cast<int>(text.size()));
        GetOutput()->Flush();
        done_ = 1;
        return 1;
    }
    return Report(std::string("Invalid option '--") + name + "'");
}

int CompilerApplication::HandleShortOption(char letter, const char* value) {
    switch (letter) {
        case 'b': {
            ExternalCallManager* calls = GetExternalCallManager();
            // A missing manager and a failed load give the same report; the manager's own error
            // text is appended only when a manager exists.
            if (calls == nullptr || !calls->LoadLibrary(value)) {
                std::string error = calls != nullptr ? calls->Error() : std::string();
                return Report(std::string("Unable to register .DLL/.so '") + value + "': " + error);
            }
            return 1;
        }
        case 'w':
            // -w and -W set and clear the same suppressed bit, and -X sets the abort bit, so a
            // later option overrides an earlier one for the same warning.
            return SetWarningFlags(value, kSuppressed, 1);
        case 'W':
            return SetWarningFlags(value, kSuppressed, 0);
        case 'X':
            return SetWarningFlags(value, kAbort, 1);
        case 'o':
            output_name_ = value;
            return 1;
        case 'C': {
            double version = ReadDecimal(value);
            // Accepts versions from 4.0 up to the compiler's own. "3.9" is reported as "Invalid
            // engine version number 3.9", and text with no number reads as 0 and is reported as 0.
            if (version < kMinimumEngineVersion || version > maximum_engine_version_) {
                return Report("Invalid engine version number " + TrimmedFixed(version));
            }
            target_engine_version_ = version;
            return 1;
        }
        case 'p':
            return SetPedanticFlags(value, 0);
        case 'P':
            return SetPedanticFlags(value, 1);
        case 'd':
            doxygen_ = 1;
            return 1;
        case 'L':
            line_list_ = 1;
            return 1;
        case 'D': {
            // Tokens are stored lower-cased and IsDefined lower-cases its query too, so -D Debug
            // matches DEBUG.
            std::string token = value;
            for (char& c : token) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            defined_tokens_.insert(token);
            return 1;
        }
        case 'O': {
            // Zero, negative or non-numeric values are rejected; ReadInteger caps large counts at
            // 0x7FFFFFFF.
            int bytes = ReadInteger(value);
            if (bytes <= 0) return Report("Invalid value for obfuscation bytes");
            obfuscation_bytes_ = bytes;
            return 1;
        }
        case 'f':
            // -1 means no default yet. -f starts from 7 or else adds bit 4; -F starts from 0 or
            // else clears bits 1 and 2. Either order gives 4: -f then -F goes 7 then 4, and -F
            // then -f goes 0 then 4.
            default_output_level_ = default_output_level_ == -1 ? 7 : (default_output_level_ | 4);
            return 1;
        case 'F':
            default_output_level_ = default_output_level_ == -1 ? 0 : (default_output_level_ & ~3);
            return 1;
        case 'A':
            // Access value 2 is passed to the parser as the default access for functions.
            default_access_ = 2;
            return 1;
        default:
            return Report(std::string("Invalid option '-") + letter + "'");
    }
}

int CompilerApplication::SetWarningFlags(const char* list, int mask, int set) {
    // "all" changes the bit on every index, including 0, which a numbered list cannot reach.
    if (IsAll(list)) {
        for (int i = 0; i < kWarningCount; i++) {
            warning_flags_[i] = set ? (warning_flags_[i] | mask) : (warning_flags_[i] & ~mask);
        }
        return 1;
    }
    std::string text = list;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        // Each comma-separated piece takes effect as soon as it parses, so with "3,x" warning 3 is
        // already changed when "x" is reported; empty pieces such as the middle of "3,,4" read as
        // 0.
        std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int number = ReadWarningNumber(piece);
        // Numbers below 1, including unreadable pieces that read as 0, and numbers at or past
        // kWarningCount are rejected.
        if (number < 1 || number >= kWarningCount) {
            return Report("Invalid list of warning numbers '" + text +
                          "'.  Must be 'all' or comma separated list of values between 1 and 99");
        }
        warning_flags_[number] =
            set ? (warning_flags_[number] | mask) : (warning_flags_[number] & ~mask);
        if (comma == std::string::npos) return 1;
        start = comma + 1;
    }
}

int CompilerApplication::SetPedanticFlags(const char* list, int error) {
    // -p fills the warning set and -P the error set; "all" replaces that set with all four checks,
    // while named checks are ORed into it.
    int& target = error ? pedantic_errors_ : pedantic_warnings_;
    if (IsAll(list)) {
        target = kPedanticScope | kPedanticLock | kPedanticCapture | kPedanticAsync;
        return 1;
    }
    std::string text = list;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string piece =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Matching is case-insensitive; a piece that matches no name, including the empty piece in
        // "scope," or ",lock", leaves bit at 0 and is reported.
        int bit = 0;
        if (EqualsNoCase(piece, "scope")) bit = kPedanticScope;
        if (EqualsNoCase(piece, "lock")) bit = kPedanticLock;
        if (EqualsNoCase(piece, "capture")) bit = kPedanticCapture;
        if (EqualsNoCase(piece, "async")) bit = kPedanticAsync;
        if (bit == 0) {
            return Report("Invalid pedantic option '" + piece +
                          "'.  Must be 'all' or type 'zkc --help' for list of valid options.");
        }
        target |= bit;
        if (comma == std::string::npos) return 1;
        start = comma + 1;
    }
}

// Lower-cases a copy of the token so it matches the lower-cased -D set; a null token is never
// defined.
bool CompilerApplication::IsDefined(const char* token, int length) {
    if (token == nullptr) return false;
    std::string key(token, length);
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return defined_tokens_.count(key) != 0;
}

bool CompilerApplication::IsDiagnosticEnabled(int code) {
    // Codes outside the warning table are errors and are never suppressed.
    return code >= kWarningCount || code < 0 || (warning_flags_[code] & kSuppressed) == 0;
}

int CompilerApplication::Diagnostic(int code, const char* file, int line,
                                    const std::string& message) {
    // Codes outside 0 to kWarningCount - 1 are errors: they print with CE_ and return 0. Warnings
    // print with CW_, as in "a.zk:12: CW_7: text", and return 0 only when -X set their abort bit;
    // a suppressed warning prints nothing and returns 1.
    bool error = code >= kWarningCount || code < 0;
    if (!error && (warning_flags_[code] & kSuppressed)) return 1;
    std::string text = std::string(file != nullptr ? file : "") + ":" + std::to_string(line) +
                       (error ? ": CE_" : ": CW_") + std::to_string(code) + ": " + message + "\n";
    WriteDiagnosticText(text);
    if (error) return 0;
    return (warning_flags_[code] & kAbort) ? 0 : 1;
}

int CompilerApplication::ValidateArguments() {
    // At least one argument must follow the options. -d and -L choose different parsers, so the
    // two together are refused.
    if (first_input_ >= ArgumentCount()) return Report("No input file specified");
    if (doxygen_ && line_list_) return Report("Only one of -d or -L may be specified");
    return 1;
}

bool CompilerApplication::SameFile(const char*, const char*) { return false; }

bool CompilerApplication::IsOutputFile(const char* path) {
    return output_target_ != nullptr && output_name_ != nullptr && SameFile(output_name_, path);
}

int CompilerApplication::OpenOutput() {
    // Clears any stream and file still held, stream first, before a new target is set up.
    delete output_stream_;
    output_stream_ = nullptr;
    delete output_file_;
    output_file_ = nullptr;
    // Truncating a source would lose it before it is read.
    for (int i = first_input_; i < ArgumentCount(); i++) {
        if (SameFile(output_name_, Arguments()[i])) {
            return Report(std::string("Output file '") + output_name_ +
                          "' is the same as input file '" + Arguments()[i] + "'");
        }
    }
    // The output is staged: Prepare readies the target, the file is opened at the path WritePath
    // gives, and Commit in FinishOutput completes it.
    output_target_ = std::make_unique<OutputFile>(output_name_);
    ReportLockWaits(*output_target_, output_name_);
    if (!output_target_->Prepare()) {
        return Report(std::string("Unable to create '") + output_name_ +
                      "': " + output_target_->Error());
    }
    FileManager* files = GetFileManager();
    output_file_ = files->Open(output_target_->WritePath(), kOutputMode);
    if (output_file_ == nullptr) {
        return Report(std::string("Unable to create '") + output_name_ +
                      "': " + files->Error().Text());
    }
    // All compiled output goes through this buffered stream, which the parser receives in Run.
    output_stream_ = new FileOutput(output_file_, kOutputBufferSize);
    return 1;
}

bool CompilerApplication::FinishOutput() {
    // The flush comes first so buffered bytes are written and any write failure shows in Failed
    // before the target is committed.
    output_stream_->Flush();
    bool written = !output_stream_->Failed();
    // On failure the stream and file are left for DiscardOutput, which Run calls next.
    if (!written) {
        Report(std::string("Unable to write '") + output_name_ +
               "': " + output_stream_->ErrorText());
        return false;
    }
    // The stream and file are released before Commit, and Commit runs only after every write
    // succeeded.
    delete output_stream_;
    output_stream_ = nullptr;
    delete output_file_;
    output_file_ = nullptr;
    if (!output_target_->Commit()) {
        Report(std::string("Unable to write '") + output_name_ + "': " + output_target_->Error());
        return false;
    }
    return true;
}

void CompilerApplication::DiscardOutput() {
    delete output_stream_;
    output_stream_ = nullptr;
    delete output_file_;
    output_file_ = nullptr;
    // The target is null when the failure came before OpenOutput created it, for example from
    // ValidateArguments.
    if (output_target_ != nullptr) output_target_->Discard();
}

int CompilerApplication::Run() {
    // ParseCommandLine returns the index of the first input, or a negative value after an option
    // error.
    first_input_ = ParseCommandLine();
    if (first_input_ < 0) return 1;
    if (done_) return 0;
    // Output is opened only once the arguments are valid; either failure still calls
    // DiscardOutput.
    if (!ValidateArguments() || !OpenOutput()) {
        DiscardOutput();
        return 1;
    }
    std::unique_ptr<FileCompilerParser> parser;
    // -d is checked first, but ValidateArguments has already refused -d with -L. The Doxygen
    // parser receives neither the default output level nor the default access.
    if (doxygen_) {
        parser = std::make_unique<DoxygenCompilerParser>(nullptr, output_stream_,
                                                         GetExternalCallManager(), this);
    } else if (line_list_) {
        parser = std::make_unique<CoverageCompilerParser>(
            nullptr, output_stream_, GetExternalCallManager(), this, default_output_level_,
            default_access_, 0);
    } else {
        parser =
            std::make_unique<FileCompilerParser>(nullptr, output_stream_, GetExternalCallManager(),
                                                 this, default_output_level_, default_access_, 0);
    }
    // Files are compiled in command-line order into the one parser and the one output.
    for (int i = first_input_; i < ArgumentCount(); i++) {
        const char* source = Arguments()[i];
        Tokenizer* tokenizer = new Tokenizer(GetFileManager());
        // SetTokenizer returns the tokenizer it replaces, which is deleted here as the new one
        // takes over.
        delete parser->SetTokenizer(tokenizer);
        if (!tokenizer->Load(source)) {
            Report(std::string("Unable to open '") + source + "': " + tokenizer->Error());
            // The parser is destroyed before DiscardOutput deletes the stream it was given.
            parser.reset();
            DiscardOutput();
            return 1;
        }
        // Only the final input is flagged as the last file.
        if (i == ArgumentCount() - 1) parser->SetLastFile();
        if (parser->Parse() != 0) {
            parser.reset();
            DiscardOutput();
            return 1;
        }
    }
    // The back end's end (zkc1 -L writes its whole list here) goes before the output is
    // finished, while a failure can still discard it.
    parser->Finish();
    // The parser is destroyed before FinishOutput deletes the stream it writes to.
    parser.reset();
    if (!FinishOutput()) {
        DiscardOutput();
        return 1;
    }
    return 0;
}
