// Reading values out of property lists through the CoreFoundation entries of the
// Apple-library session. Every function answers "nothing" for a null or mistyped value.
#pragma once

#include <string>

#include "platform/corefoundation/cf_types.h"

// True when the value exists and has the type that the type function names.
bool HasCFType(CFTypeRef value, CFTypeID (*typeId)());

// The value under a UTF-8 key, borrowed from the dictionary; null when it is missing or the
// container is no dictionary.
CFTypeRef PlistDictionaryValue(CFTypeRef dictionary, const char* key);

// The string's UTF-8 text read through a 1024-byte buffer; empty when the value is no
// string or the text does not fit.
std::string PlistStringText(CFTypeRef value);
