// Names of the address book by phone number and e-mail address, to name the other party
// of conversations and calls when their own database has no name.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "scan/scanmanager/core/scan_status.h"

class ScanDatabase;

class ContactNames {
public:
    // The first name added for an address wins.
    void Add(std::string_view address, std::string_view name);
    // The name of the address; empty when unknown.
    std::string_view Find(std::string_view address) const;
    bool Empty() const { return names_.empty(); }

    // Phone numbers compare by their last nine digits (country and trunk prefixes differ
    // between the address book and the messages); e-mail addresses ignore case. Empty
    // when the address has too few digits to compare.
    static std::string Key(std::string_view address);

private:
    std::unordered_map<std::string, std::string> names_;
};

// "First Middle Last", or the organisation when the person has no name.
std::string ContactDisplayName(std::string_view first, std::string_view middle, std::string_view last,
                               std::string_view organization);

// Reads the names of every phone number and e-mail address of an AddressBook.sqlitedb.
ScanStatus LoadContactNames(ScanDatabase& addressBook, ContactNames& names);
