// wget and wdownload: an HTTP GET through the engine's client, the body written into a file of
// the script or data directory through one 8192-byte buffer. wdownload reports the progress to
// a script function after every piece, which may stop the transfer.
#include <climits>
#include <cstdint>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBArchive/ArchiveBuiltins.h"
#include "builtins/ZKBFile/FileArguments.h"

namespace {

constexpr int kPieceSize = 8192;
constexpr int kOpenWriteNew = 14;  // write, create, truncate
constexpr double kHttpVersion = 1.1;

// The progress callback of wdownload: called with (size, total, data).
class ProgressCallback {
   public:
    ProgressCallback(zkProgram program, zkVariable name, zkVariable data) : program_(program) {
        if (name == nullptr) return;
        name_ = zkVariable_Value(name, &length_);
        if (name_ == nullptr || length_ == 0) return;
        arguments_ = zkVariableList_Allocate();
        size_ = zkVariable_Allocate("size", 4, "", 0);
        zkVariableList_Insert(arguments_, size_);
        total_ = zkVariable_Allocate("total", 5, "", 0);
        zkVariableList_Insert(arguments_, total_);
        zkVariableList_Insert(arguments_, data);
        result_ = zkVariable_Allocate("", 0, "", 0);
    }
    ~ProgressCallback() {
        if (arguments_ == nullptr) return;
        zkVariable_Free(size_);
        zkVariable_Free(total_);
        zkVariable_Free(result_);
        zkVariableList_Free(arguments_);
    }
    ProgressCallback(const ProgressCallback&) = delete;
    ProgressCallback& operator=(const ProgressCallback&) = delete;

    bool Active() const { return arguments_ != nullptr; }
    void SetTotal(int64_t total) { zkVariable_SetValue_Integer(total_, Saturated(total)); }
    // Reports the bytes received so far; false when the transfer is to stop.
    bool Report(int64_t received) {
        zkVariable_SetValue_Integer(size_, Saturated(received));
        zkProgram_ResetGlobalTimeout(program_);
        return zkProgram_RunFunction(program_, name_, length_, arguments_, result_) != 0 &&
               zkVariable_Value_Integer(result_) != 0;
    }

   private:
    // The callback's arguments are 32-bit integers: sizes of 2 GiB and more stay at the largest
    // one instead of wrapping to negative numbers.
    static int Saturated(int64_t size) {
        return size > INT_MAX ? INT_MAX : size < INT_MIN ? INT_MIN : static_cast<int>(size);
    }

    zkProgram program_;
    const char* name_ = nullptr;
    int length_ = 0;
    zkVariableList arguments_ = nullptr;
    zkVariable size_ = nullptr;
    zkVariable total_ = nullptr;
    zkVariable result_ = nullptr;
};

// Copies the body into the file; false when the body could not be read or written whole.
bool CopyBody(zkHTTPResponse response, zkFile file, ProgressCallback& progress) {
    char buffer[kPieceSize];
    int64_t received = 0;
    for (;;) {
        int n = zkHTTPResponse_Read(response, buffer, kPieceSize);
        if (n == 0) return true;
        // A broken transfer or a short write would leave a cut file behind a good status.
        if (n < 0 || zkFile_Write(file, buffer, n) != n) return false;
        received += n;
        if (progress.Active() && !progress.Report(received)) return true;
    }
}

// The HTTP status, or -1 when there was no response, no file, or the body did not arrive whole.
int Download(zkProgram program, zkVariableHash parameters, ProgressCallback& progress) {
    const char* url = zkVariable_Value(zkVariableHash_Index(parameters, 0), nullptr);
    HostPath path(program, zkVariableHash_Index(parameters, 1));
    int location = LocationCode(zkVariableHash_Index(parameters, 2));
    zkHTTPResponse response =
        zkNetwork_HTTP_Request(program, "GET", url ? url : "", kHttpVersion, nullptr, nullptr, 0);
    if (response == nullptr) return -1;
    zkFile file = zkFile_Open(program, location, path.Text(), path.Length(), kOpenWriteNew);
    int status = -1;
    if (file != nullptr) {
        if (progress.Active()) progress.SetTotal(zkHTTPResponse_Content_Length(response));
        if (CopyBody(response, file, progress)) status = zkHTTPResponse_Status_Code(response);
        zkFile_Close(file);
    }
    zkHTTPResponse_Close(response);
    return status;
}

// A call that threw ends as a failed download.
void DownloadCallFailed(zkProgram, zkVariable result, const char*) {
    zkVariable_SetValue_Integer(result, -1);
}

}  // namespace

static void Wget(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    ProgressCallback none(program, nullptr, nullptr);
    zkVariable_SetValue_Integer(result, Download(program, parameters, none));
}

static void Wdownload(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    int status;
    {
        ProgressCallback progress(program, zkVariableHash_Index(parameters, 3),
                                  zkVariableHash_Index(parameters, 4));
        status = Download(program, parameters, progress);
    }
    zkProgram_ResetGlobalTimeout(program);
    zkVariable_SetValue_Integer(result, status);
}

ZIRK_GUARDED_BUILTIN(bi_wget, Wget, DownloadCallFailed)
ZIRK_GUARDED_BUILTIN(bi_wdownload, Wdownload, DownloadCallFailed)
