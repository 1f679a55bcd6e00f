// Ids of the tags and attributes of the tag language, as the keyword tables
// give them.
#pragma once

// Tag ids run from 0 to 75 with no gaps. StateClosingTag stores a found row's id in tag_id_ and
// uses -1 for an unknown name, which no tag id equals.
enum TagId {
  kTagIf = 0, kTagElse = 1, kTagImport = 2, kTagImportStop = 3, kTagExport = 4, kTagAssign = 5,
  kTagEval = 6, kTagHide = 7, kTagPop = 8, kTagPopStop = 9, kTagPopDelete = 10, kTagSmtp = 11,
  kTagWhile = 12, kTagWhileStop = 13, kTagCall = 14, kTagCallStop = 15, kTagFunction = 16,
  kTagFunctionReturn = 17, kTagElseIf = 18, kTagCommerce = 19, kTagCommerceStop = 20,
  kTagComment = 21, kTagDo = 22, kTagLockFile = 23, kTagLocalized = 24, kTagLocalizedToken = 25,
  kTagLocalizedText = 26, kTagExit = 27, kTagOpen = 28, kTagClose = 29, kTagSkip = 30, kTagGo = 31,
  kTagPrimary = 32, kTagFind = 33, kTagSetIndex = 34, kTagUpdate = 35, kTagDelete = 36,
  kTagUndelete = 37, kTagAdd = 38, kTagMakeIndex = 39, kTagPack = 40, kTagReindex = 41,
  kTagCreate = 42, kTagRevealStructure = 43, kTagOpenView = 44, kTagCloseView = 45, kTagQuery = 46,
  kTagFilter = 47, kTagZirk = 48, kTagAssignArray = 49, kTagDimension = 50, kTagMember = 51,
  kTagCommit = 52, kTagRollback = 53, kTagInclude = 54, kTagTransact = 55, kTagReference = 56,
  kTagReferenceArray = 57, kTagDbCommand = 58, kTagCapture = 59, kTagIfDef = 60, kTagIfNDef = 61,
  // The Continue forms of the block tags take ids 63 to 67, 70 and 73, separate from their opening
  // and Stop ids. For example, while is 12, its Stop 13 and its Continue 65.
  kTagExpression = 62, kTagImportContinue = 63, kTagPopContinue = 64, kTagWhileContinue = 65,
  kTagCallContinue = 66, kTagCommerceContinue = 67, kTagForEach = 68, kTagForEachStop = 69,
  kTagForEachContinue = 70, kTagFor = 71, kTagForStop = 72, kTagForContinue = 73, kTagAssembly = 74,
  kTagAsynchronous = 75,
};

// Attribute ids are not dense: no name has 30 or 58 to 67. Code must not treat the range 0 to 74
// as all valid attributes.
enum AttributeId {
  kAttrExpression = 0, kAttrName = 1, kAttrValue = 2, kAttrParameters = 3, kAttrFile = 4,
  kAttrDelimiter = 5, kAttrFields = 6, kAttrAction = 7, kAttrCc = 8, kAttrDirectory = 9,
  kAttrFiles = 10, kAttrFilter = 11, kAttrFrom = 12, kAttrId = 13, kAttrLanguage = 14,
  kAttrLogin = 15, kAttrMailhost = 16, kAttrMethod = 17, kAttrOrder = 18, kAttrPassword = 19,
  kAttrSubject = 20, kAttrMember = 21, kAttrIndex = 22, kAttrDatabase = 23, kAttrType = 24,
  kAttrView = 25, kAttrRows = 26, kAttrRow = 27, kAttrStandardOutputLevel = 28,
  // 30 is skipped here, between kAttrErrorOutputLevel (29) and kAttrErrorMessage (31).
  kAttrErrorOutputLevel = 29, kAttrErrorMessage = 31, kAttrErrorMessageSuffix = 32,
  kAttrIndexes = 33, kAttrInterpret = 34, kAttrVariable = 35, kAttrExact = 36, kAttrIndexFile = 37,
  kAttrFlags = 38, kAttrQuery = 39, kAttrFilterType = 40, kAttrExpressionType = 41,
  kAttrContentType = 42, kAttrCertFile = 43, kAttrCertType = 44, kAttrHeaders = 45, kAttrCopy = 46,
  kAttrCommand = 47, kAttrParameter = 48, kAttrTimeout = 49, kAttrIdent = 50, kAttrIterator = 51,
  kAttrArray = 52, kAttrFirst = 53, kAttrNext = 54, kAttrLast = 55, kAttrCount = 56,
  // kAttrCertPass is 57 and the next name, kAttrDisableLogging, is 68. The ids between them have
  // no name in this enum.
  kAttrCertPass = 57, kAttrDisableLogging = 68, kAttrPort = 69, kAttrCertValue = 70,
  kAttrPinAlgorithm = 71, kAttrPinDigest = 72, kAttrAccess = 73, kAttrIsolation = 74,
};
