// The life of a tag: opening (the attribute slots are cleared), completion
// (the required attributes are checked and the tag's code emitted).
#include <memory>

#include "assembler/Opcode.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/TagIds.h"
#include "compiler/Tokenizer.h"
#include "core/File.h"
#include "core/FileManager.h"

namespace {

// Minor numbers of the `.version` needs of database tags.
constexpr int kVersionDatabase2 = 2;
// Minor 5 is needed by ZkTRANSACT and ZkDBCOMMAND; minor 2 is needed by ZkCOMMIT, ZkROLLBACK and a
// ZkOPEN with slot 6 set.
constexpr int kVersionDatabase5 = 5;

}  // namespace

// A slot that was never created and a slot holding an empty value both count as unset.
bool CompilerParser::SlotSet(int i) const {
    const AttributeValue* slot = slots_->Peek(i);
    return slot != nullptr && !slot->IsEmpty();
}

// Runs when a tag completes; current_tag_id_ of -1 means no tag is open. The valueless attribute
// is applied first so the check sees it. A failed check emits no code. EmitTagMethod is tried
// first, and EmitTagCode only when it returns -1; -1 from both is internal error 113.
int CompilerParser::CompleteTag(int) {
    int tag = current_tag_id_;
    if (tag == -1) return 0;
    ApplyValuelessAttribute();
    int result = CheckRequiredAttributes(tag);
    if (result == 0 && EmitTagMethod(tag, &result) < 0 && EmitTagCode(tag, &result) < 0) {
        result = Report(113, "Internal error: Unimplemented tag number " + std::to_string(tag));
    }
    // The tag state is reset even after an error, so the next tag starts clean.
    current_tag_id_ = -1;
    current_attribute_code_ = 0;
    return result;
}

// The tags whose code is more than their slots and one opcode.
int CompilerParser::EmitTagMethod(int tag, int* result) {
    // Returns 0 when the tag is handled, after storing its outcome in *result. Otherwise it
    // returns -1 so the caller tries EmitTagCode.
    switch (tag) {
        case kTagIf:
            *result = EmitIf(-1);
            return 0;
        case kTagElse:
            *result = EmitElse();
            return 0;
        case kTagElseIf:
            *result = EmitElseIf();
            return 0;
        case kTagWhile:
            *result = EmitWhile();
            return 0;
        case kTagImport:
            *result = EmitImport();
            return 0;
        case kTagPop:
            *result = EmitPop();
            return 0;
        case kTagCall:
            *result = EmitHttpCall();
            return 0;
        case kTagCommerce:
            *result = EmitCommerce();
            return 0;
        case kTagDo:
            *result = EmitDo();
            return 0;
        case kTagFunction:
            *result = EmitFunction();
            return 0;
        case kTagAsynchronous:
            *result = EmitAsynchronous();
            return 0;
        case kTagSkip:
            *result = EmitSkip();
            return 0;
        case kTagMakeIndex:
            *result = EmitMakeIndex();
            return 0;
        case kTagRevealStructure:
            *result = EmitRevealStructure();
            return 0;
        case kTagOpenView:
            *result = EmitOpenView();
            return 0;
        case kTagQuery:
            *result = EmitQuery();
            return 0;
        case kTagFilter:
            *result = EmitFilterTag();
            return 0;
        case kTagImportStop:
        case kTagPopStop:
        case kTagPopDelete:
        case kTagCallStop:
        case kTagCommerceStop:
            *result = EmitStopTag(tag);
            return 0;
        case kTagAssign:
        case kTagLocalizedToken:
        case kTagReference:
        case kTagReferenceArray:
            *result = EmitAssignmentTag(tag);
            return 0;
        case kTagFor:
        case kTagForEach:
            *result = EmitLoopHeader(tag);
            return 0;
        case kTagSmtp:
            *result = EmitSmtpTag();
            return 0;
        case kTagCapture:
            *result = EmitCapture();
            return 0;
        case kTagLockFile:
            *result = EmitLockFile();
            return 0;
        // AssignLocalizedId reports nothing, so *result keeps the 0 the caller held on entry.
        case kTagLocalized:
            AssignLocalizedId();
            return 0;
        // These tags produce no code at completion. Returning 0 without touching *result keeps the
        // caller's 0 and keeps them away from EmitTagCode and its internal error.
        case kTagAssignArray:
        case kTagLocalizedText:
        case kTagComment:
        case kTagAssembly:
        case kTagWhileStop:
        case kTagWhileContinue:
        case kTagForStop:
        case kTagForContinue:
        case kTagForEachStop:
        case kTagForEachContinue:
        case kTagImportContinue:
        case kTagPopContinue:
        case kTagCallContinue:
        case kTagCommerceContinue:
            return 0;
        default:
            return -1;
    }
}

// ZkLOCALIZEDTOKEN compiles exactly as ZkASSIGN; slots 0 to 3 are handed over by index.
int CompilerParser::EmitAssignmentTag(int tag) {
    switch (tag) {
        case kTagAssign:
        case kTagLocalizedToken:
            return slots_->EmitAssignment(0, 1, 2, 3, nullptr, 0);
        case kTagReference:
            return slots_->EmitReference(0, 1, 2, 3, nullptr, 0);
        default:
            // ZkREFERENCEARRAY: the block's end binds the variable.
            return 0;
    }
}

// Depth is the number of open loops of the matching kind, and the label is the innermost one's.
// Example: a ZkFOR inside another ZkFOR gives depth 2 and the inner label. With no open loop,
// nothing is emitted and 0 is returned.
int CompilerParser::EmitLoopHeader(int tag) {
    int stack = tag == kTagFor ? kLoopFor : kLoopForEach;
    if (loop_stacks_[stack].empty()) return 0;
    int depth = static_cast<int>(loop_stacks_[stack].size());
    int label = loop_stacks_[stack].back()->Label();
    return tag == kTagFor ? slots_->EmitFor(depth, label) : slots_->EmitForeach(depth, label);
}

// Returns 0 when the tag may be compiled, or else a Report code or 1. Tags not listed here have no
// requirements.
int CompilerParser::CheckRequiredAttributes(int tag) {
    switch (tag) {
        case kTagExport:
            if (slots_->MissingRequired(3))
                return Report(152, "ZkEXPORT requires the FILE, FIELDS, and DELIMITER attributes");
            return 0;
        case kTagAssign:
        case kTagReference: {
            // Both checks run, so both can report.
            const char* name = tag == kTagAssign ? "ZkASSIGN" : "ZkREFERENCE";
            bool missing = false;
            int result = 0;
            if (!SlotSet(0)) {
                missing = true;
                result = Report(187, std::string(name) +
                                         (tag == kTagAssign ? " requires the VALUE attribute"
                                                            : " requires the VARIABLE attribute"));
            }
            if (!SlotSet(1)) {
                missing = true;
                int reported = Report(187, std::string(name) + " requires the NAME attribute");
                if (result == 0) result = reported;
            }
            // If Report returned 0, 1 still marks the failure so CompleteTag emits no code.
            if (missing && result == 0) result = 1;
            return result;
        }
        case kTagEval:
            return SlotSet(0) ? 0 : Report(151, "ZkEVALUATE requires the EXPRESSION attribute");
        case kTagHide:
            return SlotSet(0) ? 0 : Report(154, "ZkHIDE requires the FIELDS attribute");
        case kTagSmtp:
            // Checked before the attributes, because open_mail_block_, set by EmitSmtpTag, marks a
            // ZkSMTP block that is already open.
            if (open_mail_block_ != nullptr) return Report(162, "ZkSMTP blocks cannot be nested");
            if (slots_->MissingRequired(3))
                return Report(163, "ZkSMTP tag missing FROM, TO, or MAILHOST attribute");
            return 0;
        case kTagWhile:
            // A missing condition fails with 1 and no message of its own.
            return SlotSet(0) ? 0 : 1;
        case kTagLockFile:
            return SlotSet(0) ? 0 : Report(156, "ZkLOCKFILE requires the FILE attribute");
        case kTagOpen:
            return SlotSet(0) && SlotSet(1)
                       ? 0
                       : Report(157, "ZkOPEN requires NAME and DATABASE attributes");
        case kTagCreate:
            if (!SlotSet(0) || !SlotSet(1))
                return Report(149, "ZkCREATE requires the NAME and DATABASE attributes");
            if (!SlotSet(3)) return Report(148, "ZkCREATE requires the FIELDS attribute");
            return 0;
        case kTagPrimary:
            return SlotSet(0) || SlotSet(1) || SlotSet(2)
                       ? 0
                       : Report(169, "ZkPRIMARY needs the NAME, VIEW, or INDEX attribute");
        case kTagReferenceArray:
            if (!SlotSet(0)) return Report(209, "ZkREFERENCEARRAY requires the VARIABLE attribute");
            if (!SlotSet(1)) return Report(210, "ZkREFERENCEARRAY requires the NAME attribute");
            return 0;
        case kTagCapture:
            return SlotSet(0) ? 0 : Report(193, "ZkCAPTURE requires the VARIABLE attribute");
        case kTagForEach:
            if (!SlotSet(0)) return Report(203, "ZkFOREACH requires the ITERATOR attribute");
            if (!SlotSet(1)) return Report(204, "ZkFOREACH requires the ARRAY attribute");
            // Slot 6 with any of slots 2 to 4 set is rejected; the message names them COUNT,
            // FIRST, NEXT and LAST.
            if (SlotSet(6) && (SlotSet(2) || SlotSet(3) || SlotSet(4))) {
                return Report(208,
                              "When the COUNT attribute is specified, FIRST, NEXT, and LAST may "
                              "not be specified");
            }
            return 0;
        // Slots 3, 4 and 5 are LAST, COUNT and EXPR. LAST with EXPR or COUNT fails the first test,
        // EXPR with COUNT fails the second, none of the three fails the third, and COUNT alone
        // with slot 1 or 2 set fails the fourth. EXPR alone or LAST alone may take slots 1 and 2.
        case kTagFor: {
            bool last = SlotSet(3);
            bool count = SlotSet(4);
            bool expr = SlotSet(5);
            if (last && (expr || count)) {
                return Report(
                    208,
                    "When the LAST attribute is specified, EXPR and COUNT may not be specified");
            }
            if (!last && expr && count) {
                return Report(
                    208,
                    "When the EXPR attribute is specified, LAST and COUNT may not be specified");
            }
            if (!last && !expr && !count)
                return Report(207, "ZkFOR requires the COUNT, LAST, or EXPR attribute");
            if (count && !last && !expr && (SlotSet(1) || SlotSet(2))) {
                return Report(
                    208,
                    "When the COUNT attribute is specified, FIRST and NEXT may not be specified");
            }
            return 0;
        }
        default:
            return 0;
    }
}

// Tags in the switch return 0 from inside it, and the others are looked up in kPlain. A tag found
// in neither gives -1, which CompleteTag reports as error 113. *result keeps the first nonzero
// step result.
int CompilerParser::EmitTagCode(int tag, int* result) {
    struct PlainTag {
        int tag;
        int slots;
        int opcode;
        int version;
    };
    // Each entry pushes the first `slots` slots and writes one opcode, and when version is nonzero
    // it records WriteVersion(1, version). Example: ZkFIND pushes four slots and writes kOpDbfind.
    static const PlainTag kPlain[] = {
        {kTagEval, 1, kOpOut, 0},
        {kTagHide, 1, kOpHide, 0},
        {kTagExit, 0, kOpExit, 0},
        {kTagExport, 3, kOpExport, 0},
        {kTagClose, 1, kOpDbclose, 0},
        {kTagPrimary, 3, kOpDbprimary, 0},
        {kTagFind, 4, kOpDbfind, 0},
        {kTagSetIndex, 3, kOpDbsetindex, 0},
        {kTagUpdate, 2, kOpDbupdate, 0},
        {kTagDelete, 2, kOpDbdelete, 0},
        {kTagUndelete, 2, kOpDbundelete, 0},
        {kTagAdd, 2, kOpDbadd, 0},
        {kTagPack, 1, kOpDbpack, 0},
        {kTagReindex, 1, kOpDbreindex, 0},
        {kTagCreate, 4, kOpDbcreate, 0},
        {kTagCloseView, 2, kOpDbcloseview, 0},
        {kTagCommit, 1, kOpDbcommit, kVersionDatabase2},
        {kTagRollback, 1, kOpDbrollback, kVersionDatabase2},
        {kTagTransact, 1, kOpDbtransact, kVersionDatabase5},
        {kTagDbCommand, 3, kOpDbcommand, kVersionDatabase5},
    };
    *result = 0;
    switch (tag) {
        case kTagOpen: {
            // When slot 6 is set, seven slots, kOpDbopenf and the minor-2 need are used; otherwise
            // six slots and kOpDbopen.
            bool flags = SlotSet(6);
            *result = slots_->EmitRange(flags ? 7 : 6, 0);
            int written = opcodes_->Opcode(flags ? kOpDbopenf : kOpDbopen, 0, 0);
            if (*result == 0) *result = written;
            if (flags) {
                int version = WriteVersion(1, kVersionDatabase2);
                if (*result == 0) *result = version;
            }
            return 0;
        }
        case kTagGo:
            if (!SlotSet(2))
                slots_->Slot(2).SetConstant(InternString("1", 1, 1), AttributeValue::kConstant);
            *result = slots_->EmitRange(3, 0);
            // Any nonzero return from the opcode write becomes 1.
            if (opcodes_->Opcode(kOpDbgo, 0, 0) != 0 && *result == 0) *result = 1;
            return 0;
        case kTagInclude:
            *result = IncludeFile();
            return 0;
        case kTagIfDef:
        case kTagIfNDef:
            *result =
                OpenConditional(tag == kTagIfNDef ? kConditionalNotDefined : kConditionalDefined);
            return 0;
        case kTagZirk:
            // The other attributes of the settings tag acted when they were read.
            if (SlotSet(3)) {
                *result = slots_->EmitRange(4, 3);
                // Only slot 3 is pushed, as the single argument of kOpErrmsg; slot 5 just calls
                // DisableLogging.
                int written = opcodes_->Opcode(kOpErrmsg, 0, 0);
                if (*result == 0) *result = written;
            }
            if (SlotSet(5)) DisableLogging();
            return 0;
        case kTagFunctionReturn:
            // Outside a function, the error is reported and no return opcode is written.
            if (!InFunction()) {
                *result = Report(153, "ZkFUNCTIONRETURN outside of a ZkFUNCTION block");
                return 0;
            }
            // A value is pushed and then kOpRet is written; without one, kOpRetn is written alone.
            if (SlotSet(0)) {
                *result = slots_->EmitRange(1, 0);
                opcodes_->Opcode(kOpRet, 0, 0);
            } else {
                opcodes_->Opcode(kOpRetn, 0, 0);
            }
            return 0;
        // These tags emit nothing when completed.
        case kTagDimension:
        case kTagMember:
        case kTagExpression:
            return 0;
        default:
            break;
    }
    // The search is linear and stops at the first entry for the tag.
    for (const PlainTag& plain : kPlain) {
        if (plain.tag != tag) continue;
        *result = slots_->EmitRange(plain.slots, 0);
        int written = opcodes_->Opcode(plain.opcode, 0, 0);
        if (*result == 0) *result = written;
        if (plain.version != 0) {
            int version = WriteVersion(1, plain.version);
            if (*result == 0) *result = version;
        }
        return 0;
    }
    return -1;
}

// Compiles another source file in place, or (INTERPRET="off") outputs its
// content as literal text.
int CompilerParser::IncludeFile() {
    // The path is slot 0's text, or empty when the slot is unset. The include fails with 2 when
    // the path equals a file name in IncludeStack, and with 186 when there is no file manager or
    // the path is the output file. It fails with 186 or 218 when the file cannot be read.
    int length = 0;
    const AttributeValue* file = slots_->Peek(0);
    const char* data = file != nullptr ? file->TextData(&length) : nullptr;
    std::string path = data != nullptr ? std::string(data, length) : std::string();
    for (Tokenizer* includer : IncludeStack()) {
        if (includer->FileName() == path) {
            // Report's code is ignored here, so recursion always yields 2.
            Report(185, "Recursive ZkINCLUDE detected");
            return 2;
        }
    }
    FileManager* files = application_ != nullptr ? application_->GetFileManager() : nullptr;
    if (files == nullptr)
        return Report(186, "ZkINCLUDE cannot open file '" + path + "': no file manager");
    // An included file is read as a source is: the output must not replace it.
    if (application_->IsOutputFile(path.c_str())) {
        return Report(186, "ZkINCLUDE cannot open file '" + path + "': it is the output file");
    }
    // When interpreting, a new tokenizer loads the file and PushInclude takes it, so parsing
    // continues in the included file. The unique_ptr is released only after a successful load.
    if (include_interpret_flag_) {
        auto included = std::make_unique<Tokenizer>(files);
        if (!included->Load(path.c_str())) {
            return Report(186, "ZkINCLUDE cannot open file '" + path + "': " + included->Error());
        }
        PushInclude(included.release());
        return 0;
    }
    File* opened = files->Open(path.c_str(), FileManager::kOpenRead);
    if (opened == nullptr) {
        return Report(186, "ZkINCLUDE cannot open file '" + path + "': " + files->Error().Text());
    }
    // Read as a source is: mapped, or to its end when its size is not known (a pipe).
    Tokenizer content(files);
    if (!content.Adopt(opened, path.c_str())) {
        return Report(218,
                      "Failed to map buffer for ZkINCLUDE file '" + path + "': " + content.Error());
    }
    // When not interpreting, the whole text becomes a string constant that kOpPushc and kOpOut
    // write out as it is at this point; the result is the output opcode's.
    int id = InternString(content.Text(), content.Length(), 0);
    opcodes_->Opcode(kOpPushc, id, 0);
    return opcodes_->Opcode(kOpOut, 0, 0);
}
