// The entries of ZKBArchive's builtins, all exported; the table in ArchiveLibrary.cpp lists them
// in row order.
#pragma once

#include "hostbinding/HostInterface.h"

// Declares an exported entry with the signature every builtin shares: the program, the hash of its
// parameters in table order, the variable that takes its result, and a cache slot.
#define ZKB_ARCHIVE_ENTRY(name)                                                            \
    ZIRK_EXPORT void name(zkProgram program, zkVariableHash parameters, zkVariable result, \
                          void** cache);

// The entries are declared in the same order as the rows of the function table.
ZKB_ARCHIVE_ENTRY(bi_tar_directory)
ZKB_ARCHIVE_ENTRY(bi_tar_extract)
ZKB_ARCHIVE_ENTRY(bi_tar_create)
ZKB_ARCHIVE_ENTRY(bi_tar_last_error)
ZKB_ARCHIVE_ENTRY(bi_wget)
ZKB_ARCHIVE_ENTRY(bi_wdownload)
ZKB_ARCHIVE_ENTRY(bi_xml_parse)
ZKB_ARCHIVE_ENTRY(bi_xml_parse_var)
ZKB_ARCHIVE_ENTRY(bi_xml_parse_section_init)
ZKB_ARCHIVE_ENTRY(bi_xml_parse_section)
ZKB_ARCHIVE_ENTRY(bi_xml_parse_section_getstate)
ZKB_ARCHIVE_ENTRY(bi_xml_parse_section_setstate)
ZKB_ARCHIVE_ENTRY(bi_xml_parse_error)
ZKB_ARCHIVE_ENTRY(bi_xml_parse_set_colon_replacement)

#undef ZKB_ARCHIVE_ENTRY
