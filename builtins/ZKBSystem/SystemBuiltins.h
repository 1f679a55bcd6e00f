// The entries of ZKBSystem's builtins; the table in SystemLibrary.cpp lists them in row order.
// Most are exported as bi_ + the row name; the rows without an export have entries named after
// what they do.
#pragma once

#include "hostbinding/HostInterface.h"

// Declares an exported entry with the signature every row of the function table shares: the
// program, the parameter hash, the result variable and a void** slot. Each bi_ name in the first
// list below goes through this macro.
#define ZKB_SYSTEM_ENTRY(name)                                                             \
    ZIRK_EXPORT void name(zkProgram program, zkVariableHash parameters, zkVariable result, \
                          void** cache);
// The same signature without ZIRK_EXPORT. These entries are reached through the pointers stored in
// the table rows rather than by an exported name, so renaming one only needs the matching row in
// SystemLibrary.cpp changed.
#define ZKB_SYSTEM_HIDDEN_ENTRY(name) \
    void name(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache);

// Each name declared here must match a definition with exactly this signature. The table casts
// every entry to void*, so the compiler cannot catch a definition whose parameters differ; such a
// mismatch shows up only when the builtin is called.
ZKB_SYSTEM_ENTRY(bi_encodeattribute)
ZKB_SYSTEM_ENTRY(bi_decodeattribute)
ZKB_SYSTEM_ENTRY(bi_encodeentities)
ZKB_SYSTEM_ENTRY(bi_decodeentities)
ZKB_SYSTEM_ENTRY(bi_encodejavascriptstring)
ZKB_SYSTEM_ENTRY(bi_makesessionid)
ZKB_SYSTEM_ENTRY(bi_zirk_array_elements)
ZKB_SYSTEM_ENTRY(bi_zirk_array_min)
ZKB_SYSTEM_ENTRY(bi_zirk_array_max)
ZKB_SYSTEM_ENTRY(bi_zirk_array_next)
ZKB_SYSTEM_ENTRY(bi_zirk_array_previous)
ZKB_SYSTEM_ENTRY(bi_zirk_array_collapse)
ZKB_SYSTEM_ENTRY(bi_zirk_array_combine)
ZKB_SYSTEM_ENTRY(bi_zirk_array_clear)
ZKB_SYSTEM_ENTRY(bi_zirk_array_delete)
ZKB_SYSTEM_ENTRY(bi_zirk_array_merge)
ZKB_SYSTEM_ENTRY(bi_zirk_array_merge_ref)
ZKB_SYSTEM_ENTRY(bi_zirk_array_copy)
ZKB_SYSTEM_ENTRY(bi_zirk_array_copy_ref)
ZKB_SYSTEM_ENTRY(bi_zirk_array_insert)
ZKB_SYSTEM_ENTRY(bi_zirk_array_insert_ref)
ZKB_SYSTEM_ENTRY(bi_zirk_array_pop)
ZKB_SYSTEM_ENTRY(bi_zirk_array_pop_ref)
ZKB_SYSTEM_ENTRY(bi_zirk_array_shift)
ZKB_SYSTEM_ENTRY(bi_zirk_array_shift_ref)
ZKB_SYSTEM_ENTRY(bi_zirk_array_find)
ZKB_SYSTEM_ENTRY(bi_zirk_array_search)
ZKB_SYSTEM_ENTRY(bi_zirk_array_binarysearch)
ZKB_SYSTEM_ENTRY(bi_zirk_array_sort)
ZKB_SYSTEM_ENTRY(bi_zirk_array_filter)
ZKB_SYSTEM_ENTRY(bi_zirk_array_filter_ref)
ZKB_SYSTEM_ENTRY(bi_zirk_struct_members)
ZKB_SYSTEM_ENTRY(bi_zirk_struct_member_callback)
ZKB_SYSTEM_ENTRY(bi_zirk_struct_merge)
ZKB_SYSTEM_ENTRY(bi_zirk_struct_merge_ref)
ZKB_SYSTEM_ENTRY(bi_zirk_array_serialize)
ZKB_SYSTEM_ENTRY(bi_zirk_array_deserialize)
ZKB_SYSTEM_ENTRY(bi_zirk_variable_type)
ZKB_SYSTEM_ENTRY(bi_zirk_variable_value)
ZKB_SYSTEM_ENTRY(bi_zirk_getvarlist)
ZKB_SYSTEM_ENTRY(bi_zirk_setlanguage)
ZKB_SYSTEM_ENTRY(bi_zirk_setdefaultlanguage)
ZKB_SYSTEM_ENTRY(bi_zirk_setdefaultdatabase)
ZKB_SYSTEM_ENTRY(bi_zirk_output_header)
ZKB_SYSTEM_ENTRY(bi_zirk_output_flush)
ZKB_SYSTEM_ENTRY(bi_zirk_element_exists)
ZKB_SYSTEM_ENTRY(bi_zirk_member_exists)
ZKB_SYSTEM_ENTRY(bi_zirk_sleep)
ZKB_SYSTEM_ENTRY(bi_zirk_hex_encode)
ZKB_SYSTEM_ENTRY(bi_zirk_hex_decode)
ZKB_SYSTEM_ENTRY(bi_zirk_cdata_encode)
ZKB_SYSTEM_ENTRY(bi_zirk_csv_encode)
ZKB_SYSTEM_ENTRY(bi_zirk_json_decode)
ZKB_SYSTEM_ENTRY(bi_zirk_json_decode_last_error)
ZKB_SYSTEM_ENTRY(bi_zirk_json_encode)
ZKB_SYSTEM_ENTRY(bi_zirk_html_strip)
ZKB_SYSTEM_ENTRY(bi_slugify)
ZKB_SYSTEM_ENTRY(bi_zirk_ip_normalize)
ZKB_SYSTEM_ENTRY(bi_zirk_ip_version)
ZKB_SYSTEM_ENTRY(bi_bzip2_compress)
ZKB_SYSTEM_ENTRY(bi_bzip2_decompress)
ZKB_SYSTEM_ENTRY(bi_bzip2_last_error)
ZKB_SYSTEM_ENTRY(bi_ternary)

ZKB_SYSTEM_HIDDEN_ENTRY(EncodeJavaScriptNumber)
ZKB_SYSTEM_HIDDEN_ENTRY(EncodeJavaScriptBoolean)
ZKB_SYSTEM_HIDDEN_ENTRY(SetProcessName)
ZKB_SYSTEM_HIDDEN_ENTRY(MemberDelete)
ZKB_SYSTEM_HIDDEN_ENTRY(GetHostByName)
ZKB_SYSTEM_HIDDEN_ENTRY(MysqlGetClientInfo)
ZKB_SYSTEM_HIDDEN_ENTRY(DecimalPrecision)
ZKB_SYSTEM_HIDDEN_ENTRY(DecimalScale)

#undef ZKB_SYSTEM_ENTRY
#undef ZKB_SYSTEM_HIDDEN_ENTRY
