// The writer of compiled template files: the generated functions and the tables of the
// compiled program in the container's sections "dict", "glbl", "syst", "func", "segs", "locl" and
// "locd", with file version 0x10007.
#include <memory>

#include "assembler/FunctionManager.h"
#include "assembler/LocalizedDictionary.h"
#include "assembler/LocalizedLanguages.h"
#include "core/File.h"
#include "core/FileManager.h"
#include "template/tcCompileContext.h"
#include "values/Dictionary.h"
#include "values/SegmentManager.h"
#include "values/TaggedFile.h"
#include "values/VariableHash.h"

namespace {

constexpr uint32_t kTemplateFileVersion = 0x10007;

}  // namespace

int tcCompileContext::Write(const uint8_t* signature) {
    segments_->StartSegment();
    GenerateItems();
    if (!GenerateRender()) return 0;
    // The file layer would drop such an ending and write the file the directory part names,
    // where POSIX refuses to create the path at all.
    if (FileManager::EndsInDirectory(target_path_)) {
        SetError(0, String("Cannot create file ") + target_path_ + ": Is a directory");
        return 0;
    }
    // The file is written under a new name beside the target and moved over the target once
    // complete: a failed write never leaves a broken compiled file where the engine finds it.
    char* temporary = nullptr;
    File* reserved = files_->MakeTemporary(target_path_, &temporary,
                                           FileManager::kOpenRead | FileManager::kOpenWrite);
    if (reserved == nullptr) {
        SetError(0, String("Cannot create file ") + target_path_ + ": " + files_->Error());
        return 0;
    }
    delete reserved;
    std::unique_ptr<char[]> temporary_name(temporary);
    if (!WriteFile(temporary, signature)) {
        files_->Delete(temporary);
        return 0;
    }
    if (!files_->Rename(temporary, target_path_)) {
        SetError(0, String("Cannot create file ") + target_path_ + ": " + files_->Error());
        files_->Delete(temporary);
        return 0;
    }
    return 1;
}

int tcCompileContext::WriteFile(const char* path, const uint8_t* signature) {
    LocalizedDictionary localized;
    LocalizedLanguages languages(nullptr, dictionary_, nullptr, 12, 8);
    TaggedFile file(files_);
    if (!file.Create(path, signature, kTemplateFileVersion)) {
        SetError(0, String("Cannot create file ") + target_path_ + ": " + file.Error());
        return 0;
    }
    const char* failure = nullptr;
    dictionary_->Compact();
    if (!dictionary_->Write(file)) {
        failure = "Internal: failed to write dictionary entries";
    } else if (!globals_->WriteSection(&file, TaggedFile::Tag("glbl"))) {
        failure = "Internal: failed to write global variables";
    } else if (!system_variables_->WriteSection(&file, TaggedFile::Tag("syst"))) {
        failure = "Internal: failed to write system variables";
    } else if (!functions_->Write(file)) {
        failure = "Internal: failed to write functions";
    } else if (!segments_->Write(file)) {
        failure = "Internal: failed to write segments";
    } else if (!languages.Write(file, kTemplateFileVersion)) {
        failure = "Internal: failed to write localization";
    } else if (!localized.Write(file)) {
        failure = "Internal: failed to write localization dictionary";
    } else if (!file.Finish()) {
        failure = "Internal: failed to write the section directory";
    }
    if (failure != nullptr) {
        SetError(0, failure, -1);
        return 0;
    }
    return 1;
}
