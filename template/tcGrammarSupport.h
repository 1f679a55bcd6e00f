// Helpers of the template grammar's actions (tcTemplateGrammar.cpp).
#pragma once

#include "template/tcGlrEngine.h"
#include "template/tcParseTree.h"
#include "template/tcParser.h"

// Token values and merged texts are literals.
inline tcParseTree_Literal* Lit(tcParseTree* node) {
    return static_cast<tcParseTree_Literal*>(node);
}

// An error rule: deletes the values of the right-hand side but the first, reports the message at
// the first symbol's location, deletes the first value and fails the parse.
inline int FailRule(tcParser* parser, tcParseTree** values, const tcLocation* locations, int count,
                    const char* message) {
    for (int i = 1; i < count; i++) delete values[i];
    parser->ReportError(locations[0], message);
    delete values[0];
    return tcGlrEngine::kActionError;
}
