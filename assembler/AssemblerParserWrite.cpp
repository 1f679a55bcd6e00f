// Writing the assembled program as one compiled file.
//
// The dictionary's entries are numbered in the order the texts are met in the assembly
// text: .string texts; .global, .system and .local names; .function names, external
// functions' names included, when the function is declared; .parameter names; and for
// .localized the pieces of the text from its end towards its start (literals and variable
// names as they are met), then the language's name, then the key. A text met twice gets two
// entries.
//
// The program hands in the path OutputFile made for the output, which is put under the output's
// name only when every section and the directory were written, so a failed run never leaves a
// half-written file nor harms an earlier output. A device, FIFO or terminal written in place gets
// the whole file at the end, in order, and nothing before.
#include "assembler/AssemblerApplication.h"
#include "assembler/AssemblerParser.h"
#include "core/FileManager.h"
#include "values/SegmentManager.h"
#include "values/TaggedFile.h"
#include "values/VariableHash.h"

bool AssemblerParser::WriteSections(TaggedFile& file, String& error) {
    dictionary_.Compact();
    if (!dictionary_.Write(file)) {
        error = dictionary_.Error();
        return false;
    }
    if (!globals_->WriteSection(&file, TaggedFile::Tag("glbl"))) {
        error = globals_->Error();
        return false;
    }
    if (!system_->WriteSection(&file, TaggedFile::Tag("syst"))) {
        error = system_->Error();
        return false;
    }
    if (!functions_->Write(file)) {
        error = functions_->Error();
        return false;
    }
    if (!segments_->Write(file)) {
        error = segments_->Error();
        return false;
    }
    if (!identification_texts_.Write(file)) {
        error = identification_texts_.Error();
        return false;
    }
    if (!languages_.Write(file, static_cast<uint32_t>(file_version_))) {
        error = languages_.Error();
        return false;
    }
    if (!localized_texts_.Write(file)) {
        error = localized_texts_.Error();
        return false;
    }
    if (!file.Finish()) {
        error = file.Error();
        return false;
    }
    return true;
}

int AssemblerParser::WriteCompiledFile(const char* path, const unsigned char signature[16],
                                       const char* name, bool in_order) {
    String error;
    bool written = false;
    bool created = false;
    {
        TaggedFile file(application_->GetFileManager());
        if (in_order) file.WriteInOrder();
        created = file.Create(path, signature, static_cast<uint32_t>(file_version_));
        if (!created) {
            error = file.Error();
        } else {
            if (!in_order) file.BufferWrites(kWriteBufferSize);
            written = WriteSections(file, error);
        }
    }  // the container closes the file here
    if (written) return 0;
    const char* what = created ? "Unable to write '" : "Unable to create '";
    return ReportProgramError(String(what) + (name != nullptr ? name : path) + "': " + error);
}
