// The option file "Option.ini" and the facts taken once at start-up, held in process-wide
// values (see process_values.h).
#pragma once

#include <string>

// Fills LanguageId (from the locale), ProgramFolder (programFolder, or the running
// executable's folder when it is empty), OsVersionName, the four extension lists,
// WxFilterMap, ProductModelMap, BackupInfoList, AdId and ProgramVersionNumber.
void LoadOptions(const std::wstring& programFolder);

// theOptions: built by the start-up routine; its construction is LoadOptions, and its end
// empties WxFilterMap and ProductModelMap.
class CAppOptions {
public:
    explicit CAppOptions(const std::wstring& programFolder = {});
    ~CAppOptions();
    CAppOptions(const CAppOptions&) = delete;
    CAppOptions& operator=(const CAppOptions&) = delete;
};
