// The engine's 194 host functions, in binding order: the one list that the binding's slots,
// name table, forwarders and lookup loop are generated from, and that a host compiles its
// implementations against. The order is the binding order and must not change.
//
// ZK_HOST_FUNCTIONS(X, U, W) expands each function through one of three macros:
//   X(result, name, (parameters), (arguments))  a function that builtin libraries call;
//   U(result, name, (parameters), (arguments))  a function no library of this system calls: it is
//                                               bound like the others, its parameters are ours;
//   W(result, name, (host parameters), (library parameters), (arguments))
//                                               a function whose library-side forwarder takes a
//                                               narrower argument than the host declares; the
//                                               arguments widen it explicitly.
// Conventions: a text length of -1 means NUL-terminated; texts and blocks a host function hands
// to the caller are program memory, freed with zkProgram_Free unless the function says otherwise.
#pragma once

#define ZK_HOST_FUNCTIONS(X, U, W)                                                                 \
    /* 1. Program (43) */                                                                          \
    X(zkVariable, zkProgram_Lookup_Variable, (zkProgram program, const char* name, int length),    \
      (program, name, length))                                                                     \
    /* The three fill `list` with the scope's variables (not owned by the list); the count. */     \
    X(int, zkProgram_Local_Variables, (zkProgram program, zkVariableList list), (program, list))   \
    X(int, zkProgram_System_Variables, (zkProgram program, zkVariableList list), (program, list))  \
    X(int, zkProgram_Global_Variables, (zkProgram program, zkVariableList list), (program, list))  \
    /* Below 0, 0 or above 0 as a sorts before, with or after b in the language's ordering. */     \
    X(int, zkProgram_Compare, (zkProgram program, zkVariable a, zkVariable b), (program, a, b))    \
    X(void, zkProgram_SetProcessName, (zkProgram program, const char* text, int length),           \
      (program, text, length))                                                                     \
    X(void, zkProgram_SetLanguage, (zkProgram program, const char* text, int length),              \
      (program, text, length))                                                                     \
    X(void, zkProgram_SetDefaultLanguage, (zkProgram program, const char* text, int length),       \
      (program, text, length))                                                                     \
    X(void, zkProgram_SetDefaultDatabase, (zkProgram program, const char* text, int length),       \
      (program, text, length))                                                                     \
    U(void, zkProgram_SetCharacterSet, (zkProgram program, const char* name, int length),          \
      (program, name, length))                                                                     \
    U(const char*, zkProgram_GetCharacterSet, (zkProgram program, int* length), (program, length)) \
    X(int, zkProgram_CharacterSetIsUTF8, (zkProgram program), (program))                           \
    /* One heap for host and libraries; both accept a null program. */                             \
    X(void*, zkProgram_Allocate, (zkProgram program, size_t size), (program, size))                \
    X(void, zkProgram_Free, (zkProgram program, void* block), (program, block))                    \
    /* A take flag of 1 hands the block (program memory) to the host, which keeps it. */           \
    X(int, zkProgram_Output_Header,                                                                \
      (zkProgram program, char* header, int header_length, int take_header, char* value,           \
       int value_length, int take_value),                                                          \
      (program, header, header_length, take_header, value, value_length, take_value))              \
    /* Bytes written, below 0 on failure. */                                                       \
    X(int, zkProgram_Output, (zkProgram program, const char* data, int length),                    \
      (program, data, length))                                                                     \
    X(void, zkProgram_Output_Flush, (zkProgram program), (program))                                \
    /* The five codecs answer a new text (with a NUL after out_length bytes, out_size bytes). */   \
    X(char*, zkProgram_Attribute_Encode,                                                           \
      (zkProgram program, const char* data, int length, int* out_length, int* out_size),           \
      (program, data, length, out_length, out_size))                                               \
    X(char*, zkProgram_Attribute_Decode,                                                           \
      (zkProgram program, const char* data, int length, int* out_length, int* out_size),           \
      (program, data, length, out_length, out_size))                                               \
    X(char*, zkProgram_Entity_Encode,                                                              \
      (zkProgram program, const char* data, int length, int* out_length, int* out_size),           \
      (program, data, length, out_length, out_size))                                               \
    X(char*, zkProgram_Entity_Decode,                                                              \
      (zkProgram program, const char* data, int length, int* out_length, int* out_size),           \
      (program, data, length, out_length, out_size))                                               \
    X(char*, zkProgram_JavaScriptString_Encode,                                                    \
      (zkProgram program, const char* data, int length, int* out_length, int* out_size),           \
      (program, data, length, out_length, out_size))                                               \
    X(void*, zkProgram_Lookup_Persistent, (zkProgram program, const char* key, int key_length),    \
      (program, key, key_length))                                                                  \
    /* Replaces the value under the key, running the old one's destructor; a null value and        \
       destructor clear the key. Remaining destructors run when the program ends. */               \
    X(void, zkProgram_Register_Persistent,                                                         \
      (zkProgram program, const char* key, int key_length, void* value,                            \
       zkPersistentDestructor destructor),                                                         \
      (program, key, key_length, value, destructor))                                               \
    X(void*, zkProgram_Lookup_Local_Persistent,                                                    \
      (zkProgram program, const char* key, int key_length), (program, key, key_length))            \
    X(void, zkProgram_Register_Local_Persistent,                                                   \
      (zkProgram program, const char* key, int key_length, void* value,                            \
       zkPersistentDestructor destructor),                                                         \
      (program, key, key_length, value, destructor))                                               \
    X(void*, zkProgram_SSL_Function, (zkProgram program, const char* name), (program, name))       \
    X(zkSystemLibrary, zkProgram_SystemLibrary, (zkProgram program, const char* name),             \
      (program, name))                                                                             \
    X(int, zkProgram_SystemLibrary_IsRegistered, (zkProgram program, const char* name),            \
      (program, name))                                                                             \
    X(char*, zkProgram_MakeSessionID, (zkProgram program, int* length), (program, length))         \
    /* Calls a script function with the list's variables as arguments; nonzero on success. */      \
    X(int, zkProgram_RunFunction,                                                                  \
      (zkProgram program, const char* name, int length, zkVariableList arguments,                  \
       zkVariable result),                                                                         \
      (program, name, length, arguments, result))                                                  \
    /* Null on failure, with a message (program memory) in error. */                               \
    X(zkDynamicExpression, zkProgram_Compile_Dynamic_Expression,                                   \
      (zkProgram program, const char* text, int length, char** error, int* error_length),          \
      (program, text, length, error, error_length))                                                \
    U(int, zkProgram_Execute_Dynamic_Expression,                                                   \
      (zkProgram program, zkDynamicExpression expression, zkVariable result),                      \
      (program, expression, result))                                                               \
    /* Nonzero when the evaluation ran; its truth in *truth. result may be null. */                \
    X(int, zkProgram_Execute_Dynamic_Expression_Boolean,                                           \
      (zkProgram program, zkDynamicExpression expression, zkVariable result, int* truth),          \
      (program, expression, result, truth))                                                        \
    U(zkVariableHash, zkProgram_Global_VariableHash, (zkProgram program), (program))               \
    U(zkVariableHash, zkProgram_System_VariableHash, (zkProgram program), (program))               \
    X(void, zkProgram_ResetGlobalTimeout, (zkProgram program), (program))                          \
    X(void, zkProgram_Sleep, (zkProgram program, int milliseconds), (program, milliseconds))       \
    /* Waits until the time `until` or until the semaphore file exists. */                         \
    X(void, zkProgram_Asynchronous_Sleep,                                                          \
      (zkProgram program, int until, int location, const char* path, int length),                  \
      (program, until, location, path, length))                                                    \
    X(void, zkProgram_FatalError, (zkProgram program, const char* text, int length),               \
      (program, text, length))                                                                     \
    /* Nonzero on success; on failure a message (program memory) in error. flags and depth 0       \
       ask for the defaults. */                                                                    \
    X(int, zkProgram_JSON_Decode,                                                                  \
      (zkProgram program, const char* data, int length, zkVariable output, char** error,           \
       int flags, int depth),                                                                      \
      (program, data, length, output, error, flags, depth))                                        \
    /* flags: 1 pretty, 2 booleans as strings. */                                                  \
    X(char*, zkProgram_JSON_Encode,                                                                \
      (zkProgram program, zkVariable input, int flags, int* length, int* size),                    \
      (program, input, flags, length, size))                                                       \
    X(int, zkProgram_Deprecated_Enabled, (zkProgram program, const char* name), (program, name))   \
                                                                                                   \
    /* 2. LinkBuffer (11) */                                                                       \
    X(zkLinkBuffer, zkLinkBuffer_Allocate, (int initial_size, int growth_step),                    \
      (initial_size, growth_step))                                                                 \
    X(void, zkLinkBuffer_Free, (zkLinkBuffer buffer), (buffer))                                    \
    X(void, zkLinkBuffer_Concat_String, (zkLinkBuffer buffer, const char* data, int length),       \
      (buffer, data, length))                                                                      \
    /* Takes over a block of program memory. */                                                    \
    U(void, zkLinkBuffer_Concat_String_Nocopy,                                                     \
      (zkLinkBuffer buffer, char* block, int length, int size), (buffer, block, length, size))     \
    /* The character, sign-extended from char. */                                                  \
    W(void, zkLinkBuffer_Concat_Char, (zkLinkBuffer buffer, int character),                        \
      (zkLinkBuffer buffer, char character),                                                       \
      (buffer, static_cast<int>(static_cast<signed char>(character))))                             \
    /* The byte 0..255 as two upper-case hexadecimal digits. */                                    \
    W(void, zkLinkBuffer_Concat_HexChar, (zkLinkBuffer buffer, int byte),                          \
      (zkLinkBuffer buffer, unsigned char byte), (buffer, static_cast<int>(byte)))                 \
    U(void, zkLinkBuffer_Concat_Int, (zkLinkBuffer buffer, int value), (buffer, value))            \
    U(void, zkLinkBuffer_Concat_Double, (zkLinkBuffer buffer, double value), (buffer, value))      \
    U(void, zkLinkBuffer_Concat_Variable, (zkLinkBuffer buffer, zkVariable variable),              \
      (buffer, variable))                                                                          \
    /* The content as one block the caller owns, with room for a NUL at *length when terminate     \
       is 1; the buffer stays usable and empty. */                                                 \
    X(char*, zkLinkBuffer_Release, (zkLinkBuffer buffer, int* length, int* size, int terminate),   \
      (buffer, length, size, terminate))                                                           \
    /* The content in one piece, owned by the buffer, valid until it changes. */                   \
    X(char*, zkLinkBuffer_Data, (zkLinkBuffer buffer, int* length), (buffer, length))              \
                                                                                                   \
    /* 3. SystemLibrary (2) */                                                                     \
    X(void*, zkSystemLibrary_GetFunction, (zkSystemLibrary library, const char* symbol),           \
      (library, symbol))                                                                           \
    U(const char*, zkSystemLibrary_Error, (zkSystemLibrary library, int* length),                  \
      (library, length))                                                                           \
                                                                                                   \
    /* 4. Variable (40) */                                                                         \
    /* A free-standing variable holding the text value; released with zkVariable_Free. */          \
    X(zkVariable, zkVariable_Allocate,                                                             \
      (const char* name, int name_length, const char* value, int value_length),                    \
      (name, name_length, value, value_length))                                                    \
    X(zkVariable, zkVariable_Allocate_Copy, (zkVariable source), (source))                         \
    X(zkVariable, zkVariable_NextIdentity, (zkVariable variable), (variable))                      \
    X(zkVariable, zkVariable_RealIdentity, (zkVariable variable), (variable))                      \
    X(int, zkVariable_Make_Reference, (zkVariable variable, zkVariable target),                    \
      (variable, target))                                                                          \
    X(int, zkVariable_Make_CallbackStruct,                                                         \
      (zkVariable aggregate, zkProgram program, const char* function, int length,                  \
       zkVariable data),                                                                           \
      (aggregate, program, function, length, data))                                                \
    /* A member's name, or an element's index as text. length may be null. */                      \
    X(const char*, zkVariable_Name, (zkVariable variable, int* length), (variable, length))        \
    X(int, zkVariable_Value_Integer, (zkVariable variable), (variable))                            \
    X(double, zkVariable_Value_Double, (zkVariable variable), (variable))                          \
    /* The variable's own bytes with a NUL after them; writable; length may be null. */            \
    X(char*, zkVariable_Value, (zkVariable variable, int* length), (variable, length))             \
    /* A NUL-terminated copy in program memory; length may be null. */                             \
    X(char*, zkVariable_Value_NS, (zkVariable variable, int* length), (variable, length))          \
    /* Nonzero when the value is a number; either out pointer may be null. */                      \
    X(int, zkVariable_Value_Decimal_Size, (zkVariable variable, int* precision, int* scale),       \
      (variable, precision, scale))                                                                \
    X(char*, zkVariable_Value_Decimal_String, (zkVariable variable, int* length, int* size),       \
      (variable, length, size))                                                                    \
    X(int, zkVariable_SetValue_Integer, (zkVariable variable, int value), (variable, value))       \
    X(int, zkVariable_SetValue_Double, (zkVariable variable, double value), (variable, value))     \
    X(int, zkVariable_SetValue, (zkVariable variable, const char* data, int length),               \
      (variable, data, length))                                                                    \
    X(int, zkVariable_SetValue_Variable, (zkVariable variable, zkVariable source),                 \
      (variable, source))                                                                          \
    /* Takes over a block of program memory of `size` bytes holding `length` bytes. */             \
    X(int, zkVariable_SetValue_Nocopy, (zkVariable variable, char* block, int length, int size),   \
      (variable, block, length, size))                                                             \
    U(int, zkVariable_SetValue_Decimal_String,                                                     \
      (zkVariable variable, const char* text, int length), (variable, text, length))               \
    U(int, zkVariable_IsNULL, (zkVariable variable), (variable))                                   \
    X(int, zkVariable_IsTrue, (zkVariable variable), (variable))                                   \
    X(int, zkVariable_Type, (zkVariable variable), (variable))                                     \
    X(void, zkVariable_Free, (zkVariable variable), (variable))                                    \
    X(int, zkVariable_Aggregate_Type, (zkVariable variable), (variable))                           \
    /* Appends the elements or members, in order, to the list (which does not own them). */        \
    X(int, zkVariable_Aggregate_List, (zkVariable variable, zkVariableList list),                  \
      (variable, list))                                                                            \
    /* The container keeps the element variable itself as one more holder. */                      \
    X(int, zkVariable_Set_Array_Element, (int index, zkVariable element, zkVariable array),        \
      (index, element, array))                                                                     \
    X(int, zkVariable_Insert_Array_Element, (int position, zkVariable element, zkVariable array),  \
      (position, element, array))                                                                  \
    /* count -1 runs to the end; renumber 1 moves later elements down. */                          \
    X(int, zkVariable_Delete_Array_Elements,                                                       \
      (int start, int count, int renumber, zkVariable array), (start, count, renumber, array))     \
    /* copy 1 stores copies, 0 the source's element variables themselves. */                       \
    X(int, zkVariable_Array_Merge,                                                                 \
      (zkVariable source, int start, int count, zkVariable target, int position, int copy),        \
      (source, start, count, target, position, copy))                                              \
    X(int, zkVariable_Array_Copy,                                                                  \
      (zkVariable source, int start, int count, zkVariable target, int position, int copy),        \
      (source, start, count, target, position, copy))                                              \
    X(int, zkVariable_Set_Struct_Member,                                                           \
      (const char* name, int length, zkVariable member, zkVariable structure),                     \
      (name, length, member, structure))                                                           \
    X(int, zkVariable_Delete_Struct_Member, (const char* name, int length, zkVariable structure),  \
      (name, length, structure))                                                                   \
    /* create 1 makes the element (and an array of a scalar) when it is missing. */                \
    X(zkVariable, zkVariable_Array_Element, (int index, zkVariable array, int create),             \
      (index, array, create))                                                                      \
    X(zkVariable, zkVariable_Struct_Member,                                                        \
      (const char* name, int length, zkVariable structure, int create),                            \
      (name, length, structure, create))                                                           \
    X(int, zkVariable_Array_Max, (zkVariable array), (array))                                      \
    X(int, zkVariable_Array_Min, (zkVariable array), (array))                                      \
    X(int, zkVariable_Array_Next, (zkVariable array, int index), (array, index))                   \
    X(int, zkVariable_Array_Previous, (zkVariable array, int index), (array, index))               \
    X(int, zkVariable_Array_Collapse, (zkVariable array), (array))                                 \
    X(int, zkVariable_ElementsUsed, (zkVariable variable), (variable))                             \
                                                                                                   \
    /* 5. VariableList (10) */                                                                     \
    X(zkVariableList, zkVariableList_Allocate, (), ())                                             \
    X(zkVariable, zkVariableList_First, (zkVariableList list), (list))                             \
    U(zkVariable, zkVariableList_Current, (zkVariableList list), (list))                           \
    X(zkVariable, zkVariableList_Next, (zkVariableList list), (list))                              \
    U(int, zkVariableList_Entries, (zkVariableList list), (list))                                  \
    U(zkVariable, zkVariableList_Find, (zkVariableList list, const char* name, int length),        \
      (list, name, length))                                                                        \
    /* Empties the list. */                                                                        \
    X(void, zkVariableList_Dump, (zkVariableList list), (list))                                    \
    U(int, zkVariableList_SetVariable,                                                             \
      (zkVariableList list, const char* name, int length, zkVariable variable),                    \
      (list, name, length, variable))                                                              \
    /* Appends the variable itself, not a copy. */                                                 \
    X(int, zkVariableList_Insert, (zkVariableList list, zkVariable variable), (list, variable))    \
    X(void, zkVariableList_Free, (zkVariableList list), (list))                                    \
                                                                                                   \
    /* 6. VariableHash (9) */                                                                      \
    U(zkVariableHash, zkVariableHash_Allocate, (int capacity), (capacity))                         \
    U(int, zkVariableHash_Entries, (zkVariableHash hash), (hash))                                  \
    X(zkVariable, zkVariableHash_Index, (zkVariableHash hash, int index), (hash, index))           \
    U(zkVariable, zkVariableHash_Find, (zkVariableHash hash, const char* name, int length),        \
      (hash, name, length))                                                                        \
    U(int, zkVariableHash_Insert, (zkVariableHash hash, zkVariable variable), (hash, variable))    \
    U(void, zkVariableHash_Dump, (zkVariableHash hash), (hash))                                    \
    U(int, zkVariableHash_SetVariable,                                                             \
      (zkVariableHash hash, const char* name, int length, zkVariable variable),                    \
      (hash, name, length, variable))                                                              \
    U(int, zkVariableHash_ReplaceVariable, (zkVariableHash hash, int index, zkVariable variable),  \
      (hash, index, variable))                                                                     \
    U(void, zkVariableHash_Free, (zkVariableHash hash), (hash))                                    \
                                                                                                   \
    /* 7. Network (14) */                                                                          \
    /* The normalised address into buffer; above 0 on success. */                                  \
    X(int, zkNetwork_Normalize_IP_Address,                                                         \
      (zkProgram program, const char* address, char* buffer, int size),                            \
      (program, address, buffer, size))                                                            \
    U(int, zkNetwork_Is_IP_Address, (zkProgram program, const char* address), (program, address))  \
    X(int, zkNetwork_Is_IPv4_Address, (zkProgram program, const char* address),                    \
      (program, address))                                                                          \
    X(int, zkNetwork_Is_IPv6_Address, (zkProgram program, const char* address),                    \
      (program, address))                                                                          \
    /* The host's address as text into buffer; below 0 on failure. */                              \
    X(int, zkNetwork_Get_Host_Address,                                                             \
      (zkProgram program, const char* name, char* buffer, int size),                               \
      (program, name, buffer, size))                                                               \
    U(zkNetworkConnection, zkNetwork_Connect,                                                      \
      (zkProgram program, const char* host, int port, int timeout),                                \
      (program, host, port, timeout))                                                              \
    U(zkNetworkConnection, zkNetwork_Connect_SSL,                                                  \
      (zkProgram program, const char* host, int port, int timeout),                                \
      (program, host, port, timeout))                                                              \
    U(zkNetworkConnection, zkNetwork_Open_URL, (zkProgram program, const char* url, int timeout),  \
      (program, url, timeout))                                                                     \
    U(int, zkNetwork_Read, (zkNetworkConnection connection, void* buffer, int size),               \
      (connection, buffer, size))                                                                  \
    U(int, zkNetwork_Read_Line, (zkNetworkConnection connection, char* buffer, int size),          \
      (connection, buffer, size))                                                                  \
    U(int, zkNetwork_Write, (zkNetworkConnection connection, const void* data, int length),        \
      (connection, data, length))                                                                  \
    U(void, zkNetwork_Close, (zkNetworkConnection connection), (connection))                       \
    U(const char*, zkNetwork_Error, (zkNetworkConnection connection, int* length),                 \
      (connection, length))                                                                        \
    /* body and headers (a structure of header names and values) may be null; timeout in           \
       seconds, 0 for the host's setting. Null when no response arrived. */                        \
    X(zkHTTPResponse, zkNetwork_HTTP_Request,                                                      \
      (zkProgram program, const char* method, const char* url, double version, zkVariable body,    \
       zkVariable headers, int timeout),                                                           \
      (program, method, url, version, body, headers, timeout))                                     \
                                                                                                   \
    /* 8. HTTPResponse (5) */                                                                      \
    X(int, zkHTTPResponse_Status_Code, (zkHTTPResponse response), (response))                      \
    X(int64_t, zkHTTPResponse_Content_Length, (zkHTTPResponse response), (response))               \
    /* Body bytes read, 0 at the end, below 0 on failure. */                                       \
    X(int, zkHTTPResponse_Read, (zkHTTPResponse response, void* buffer, int size),                 \
      (response, buffer, size))                                                                    \
    X(void, zkHTTPResponse_Close, (zkHTTPResponse response), (response))                           \
    U(const char*, zkHTTPResponse_Error, (zkHTTPResponse response, int* length),                   \
      (response, length))                                                                          \
                                                                                                   \
    /* 9. File (33). Locations: 1 script storage, 2 data storage. Unless a function says           \
       otherwise a result below 0 (or null) is a failure, explained by zkFile_Error. */            \
    U(char*, zkFile_Resolve,                                                                       \
      (zkProgram program, int location, const char* path, int length, int* resolved_length),       \
      (program, location, path, length, resolved_length))                                          \
    /* mode bits: 1 read, 2 write, 4 create, 8 truncate, 0x10 append, 0x20 exclusive,              \
       0x80 must exist, 0x100 a file made now is its owner's alone (mode 0600). */                 \
    X(zkFile, zkFile_Open,                                                                         \
      (zkProgram program, int location, const char* path, int length, int mode),                   \
      (program, location, path, length, mode))                                                     \
    X(int, zkFile_Delete, (zkProgram program, int location, const char* path, int length),         \
      (program, location, path, length))                                                           \
    X(int, zkFile_Rename,                                                                          \
      (zkProgram program, int location, const char* path, int length, int target_location,         \
       const char* target, int target_length),                                                     \
      (program, location, path, length, target_location, target, target_length))                   \
    /* 1 when the path exists, else 0. */                                                          \
    X(int, zkFile_Exists, (zkProgram program, int location, const char* path, int length),         \
      (program, location, path, length))                                                           \
    X(int64_t, zkFile_Size, (zkProgram program, int location, const char* path, int length),       \
      (program, location, path, length))                                                           \
    /* Nonzero on success, 0 on failure. */                                                        \
    X(int, zkFile_SetTime,                                                                         \
      (zkProgram program, int location, const char* path, int length, int64_t time),               \
      (program, location, path, length, time))                                                     \
    /* The modification time in seconds since 1970. */                                             \
    X(int, zkFile_Time, (zkProgram program, int location, const char* path, int length),           \
      (program, location, path, length))                                                           \
    /* 1 for a directory, else 0. */                                                               \
    X(int, zkFile_IsDirectory, (zkProgram program, int location, const char* path, int length),    \
      (program, location, path, length))                                                           \
    X(int, zkFile_MakeDirectory, (zkProgram program, int location, const char* path, int length),  \
      (program, location, path, length))                                                           \
    X(int, zkFile_RemoveDirectory,                                                                 \
      (zkProgram program, int location, const char* path, int length),                             \
      (program, location, path, length))                                                           \
    /* The permission bits; 020000 added when the name leads to a device, FIFO or socket (also     \
       through a symbolic link), else 0120000 when it is a symbolic link. */                       \
    X(int, zkFile_Mode, (zkProgram program, int location, const char* path, int length),           \
      (program, location, path, length))                                                           \
    X(int, zkFile_Change_Mode,                                                                     \
      (zkProgram program, int location, const char* path, int length, int mode),                   \
      (program, location, path, length, mode))                                                     \
    X(char, zkFile_Path_Separator, (zkProgram program), (program))                                 \
    X(int, zkFile_Copy,                                                                            \
      (zkProgram program, int location, const char* path, int length, int target_location,         \
       const char* target, int target_length),                                                     \
      (program, location, path, length, target_location, target, target_length))                   \
    /* A link at `link` pointing to `target`. */                                                   \
    X(int, zkFile_MakeSymbolicLink,                                                                \
      (zkProgram program, int location, const char* target, int target_length, int link_location,  \
       const char* link, int link_length),                                                         \
      (program, location, target, target_length, link_location, link, link_length))                \
    U(char*, zkFile_NormalizePath,                                                                 \
      (zkProgram program, int location, const char* path, int length, int* normalized_length),     \
      (program, location, path, length, normalized_length))                                        \
    X(int, zkFile_OwnerID, (zkFile file), (file))                                                  \
    X(int, zkFile_GroupID, (zkFile file), (file))                                                  \
    /* Bytes read, 0 at the end. */                                                                \
    X(int, zkFile_Read, (zkFile file, void* buffer, int size), (file, buffer, size))               \
    X(int, zkFile_Write, (zkFile file, const void* data, int length), (file, data, length))        \
    /* To an offset from the start; the new position. */                                           \
    X(int64_t, zkFile_Seek, (zkFile file, int64_t offset), (file, offset))                         \
    X(int64_t, zkFile_Tell, (zkFile file), (file))                                                 \
    X(int64_t, zkFile_Length, (zkFile file), (file))                                               \
    /* kind 1 shared, 2 exclusive. */                                                              \
    X(int, zkFile_Lock, (zkFile file, int kind, int64_t offset, int64_t length),                   \
      (file, kind, offset, length))                                                                \
    X(int, zkFile_Release, (zkFile file, int64_t offset, int64_t length), (file, offset, length))  \
    X(void, zkFile_Close, (zkFile file), (file))                                                   \
    /* 0 on success. */                                                                            \
    X(int, zkFile_TouchFile, (zkProgram program, int location, const char* path, int length),      \
      (program, location, path, length))                                                           \
    /* Above 0 when the lock file was taken; 0 timed out; below 0 failed. */                       \
    X(int, zkFile_LockFile, (zkProgram program, int location, const char* path, int length),       \
      (program, location, path, length))                                                           \
    /* 1 valid, -2 held by this program, 0 expired, -1 failure. */                                 \
    X(int, zkFile_LockFile_Valid, (zkProgram program, int location, const char* path, int length), \
      (program, location, path, length))                                                           \
    /* A new file named prefix + "." + a counter; its name (freed with delete[]) in *name. With    \
       0x200 in mode: a work file to replace the file the prefix names, made beside it under a     \
       hidden name of its own and locked while open; before any byte it has that file's mode       \
       (same owner and group), the usual mode (a free name) or else 0600, and 0600 with 0x100.     \
       Work files of that name left by saves that ended on the way are removed first. */           \
    X(zkFile, zkFile_MakeTemporary,                                                                \
      (zkProgram program, int location, const char* prefix, int length, int mode, char** name,     \
       int* name_length),                                                                          \
      (program, location, prefix, length, mode, name, name_length))                                \
    /* Appends one variable per entry name; the count, -1 on failure. */                           \
    X(int, zkDirectory_Listing,                                                                    \
      (zkProgram program, int location, const char* path, int length, zkVariableList list),        \
      (program, location, path, length, list))                                                     \
    /* The last failure of the file, or of the program's file functions when file is null; the     \
       text stays the host's. length may be null. */                                               \
    X(const char*, zkFile_Error, (zkProgram program, zkFile file, int* length),                    \
      (program, file, length))                                                                     \
                                                                                                   \
    /* 10. Config (9) */                                                                           \
    U(int, zkConfig_SetValue, (zkProgram program, int setting, const char* value, int length),     \
      (program, setting, value, length))                                                           \
    U(int, zkConfig_SetValue_Integer, (zkProgram program, int setting, int value),                 \
      (program, setting, value))                                                                   \
    U(int, zkConfig_Register_Library_Commerce, (zkProgram program, const char* path, int length),  \
      (program, path, length))                                                                     \
    U(int, zkConfig_Register_Library_Database, (zkProgram program, const char* path, int length),  \
      (program, path, length))                                                                     \
    U(int, zkConfig_Register_Library_Builtin, (zkProgram program, const char* path, int length),   \
      (program, path, length))                                                                     \
    U(int, zkConfig_Register_Library_System,                                                       \
      (zkProgram program, const char* name, const char* path, int length),                         \
      (program, name, path, length))                                                               \
    U(int, zkConfig_SetVariable_Global,                                                            \
      (zkProgram program, const char* name, int length, const char* value, int value_length),      \
      (program, name, length, value, value_length))                                                \
    U(int, zkConfig_SetVariable_System,                                                            \
      (zkProgram program, const char* name, int length, const char* value, int value_length),      \
      (program, name, length, value, value_length))                                                \
    U(int, zkConfig_Set_DefaultErrorSetting, (zkProgram program, int setting), (program, setting)) \
                                                                                                   \
    /* 11. Database (5) */                                                                         \
    U(void, zkDatabase_SetData, (zkDatabase database, void* data), (database, data))               \
    U(void*, zkDatabase_data, (zkDatabase database), (database))                                   \
    U(int, zkDatabase_AddView, (zkDatabase database, zkDatabaseView view), (database, view))       \
    U(int, zkDatabase_SetPrimaryView, (zkDatabase database, zkDatabaseView view),                  \
      (database, view))                                                                            \
    U(zkProgram, zkDatabase_Program, (zkDatabase database), (database))                            \
                                                                                                   \
    /* 12. DatabaseView (8) */                                                                     \
    U(zkDatabase, zkDatabaseView_Database, (zkDatabaseView view), (view))                          \
    U(void, zkDatabaseView_SetData, (zkDatabaseView view, void* data), (view, data))               \
    U(void*, zkDatabaseView_data, (zkDatabaseView view), (view))                                   \
    U(void, zkDatabaseView_Clear, (zkDatabaseView view), (view))                                   \
    U(int, zkDatabaseView_AddVariable, (zkDatabaseView view, zkDatabaseVariable variable),         \
      (view, variable))                                                                            \
    U(int, zkDatabaseView_Commit, (zkDatabaseView view), (view))                                   \
    U(void, zkDatabaseView_SetDirty, (zkDatabaseView view, int dirty), (view, dirty))              \
    U(zkProgram, zkDatabaseView_Program, (zkDatabaseView view), (view))                            \
                                                                                                   \
    /* 13. DatabaseVariable (4) */                                                                 \
    U(zkDatabaseView, zkDatabaseVariable_DatabaseView, (zkDatabaseVariable variable), (variable))  \
    U(void, zkDatabaseVariable_SetData, (zkDatabaseVariable variable, void* data),                 \
      (variable, data))                                                                            \
    U(void*, zkDatabaseVariable_data, (zkDatabaseVariable variable), (variable))                   \
    U(void, zkDatabaseVariable_SetDirty, (zkDatabaseVariable variable, int dirty),                 \
      (variable, dirty))                                                                           \
                                                                                                   \
    /* 14. Last */                                                                                 \
    /* The descriptor of a builtin known to the program, or null; the descriptor stays the         \
       host's. */                                                                                  \
    X(const BuiltinFunctionEntry*, zkProgram_Lookup_ExternalFunction,                              \
      (zkProgram program, const char* name, int length), (program, name, length))

// The number of functions in the list.
#define ZK_HOST_COUNT_ONE(...) +1
constexpr int kHostFunctionCount =
    0 ZK_HOST_FUNCTIONS(ZK_HOST_COUNT_ONE, ZK_HOST_COUNT_ONE, ZK_HOST_COUNT_ONE);
#undef ZK_HOST_COUNT_ONE
static_assert(kHostFunctionCount == 194, "the host interface has 194 functions");
