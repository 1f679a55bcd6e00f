// The tables of the zkt: template grammar, generated from tools/TemplateGrammar.txt into
// tcTemplateGrammar.cpp.
#pragma once

#include "template/tcGlrTables.h"

extern const tcGlrTables kTemplateGrammar;
