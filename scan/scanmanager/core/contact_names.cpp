/*
 * Builds a lookup from phone numbers and e-mail addresses to display names out of the address
 * book, with one key rule shared by adding and finding.
 */
#include "scan/scanmanager/core/contact_names.h"

#include <cctype>

#include "scan/scanmanager/core/scan_database.h"

namespace {
// Digits compared of a phone number; fewer digits than the minimum never match.
constexpr std::size_t kComparedDigits = 9;
constexpr std::size_t kMinimumDigits = 5;
}

// An address with @ is lowercased whole; otherwise only digits count and the last nine are kept,
// so "+1 (555) 123-4567" becomes 551234567 and a four-digit number gets an empty key.
std::string ContactNames::Key(std::string_view address)
{
    if (address.find('@') != std::string_view::npos) {
        std::string key;
        for (char c : address) key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        return key;
    }
    std::string digits;
    for (char c : address) {
        if (std::isdigit(static_cast<unsigned char>(c))) digits.push_back(c);
    }
    if (digits.size() < kMinimumDigits) return {};
    return digits.size() > kComparedDigits ? digits.substr(digits.size() - kComparedDigits) : digits;
}

void ContactNames::Add(std::string_view address, std::string_view name)
{
    std::string key = Key(address);
    // emplace keeps the first name given for a key, and empty keys are never stored, so Find on a
    // short number finds nothing.
    if (!key.empty() && !name.empty()) names_.emplace(std::move(key), name);
}

std::string_view ContactNames::Find(std::string_view address) const
{
    const auto found = names_.find(Key(address));
    return found == names_.end() ? std::string_view{} : std::string_view{found->second};
}

std::string ContactDisplayName(std::string_view first, std::string_view middle, std::string_view last,
                               std::string_view organization)
{
    std::string name;
    for (std::string_view part : {first, middle, last}) {
        if (part.empty()) continue;
        if (!name.empty()) name.push_back(' ');
        name += part;
    }
    // First, middle and last are joined by single spaces over the non-empty ones; with all three
    // empty, the organization is used.
    return name.empty() ? std::string(organization) : name;
}

ScanStatus LoadContactNames(ScanDatabase& addressBook, ContactNames& names)
{
    const auto people = addressBook.Columns("ABPerson");
    if (!HasColumns(people, {"First", "Last"}) ||
        !HasColumns(addressBook.Columns("ABMultiValue"), {"record_id", "property", "value"})) {
        return ScanStatus::Failure(ScanStatus::UnknownSchema, "ABPerson or ABMultiValue lacks its columns");
    }
    // Rows come in record_id order, so when several people share an address, the name from the
    // lowest record_id is kept.
    Statement query(addressBook, "SELECT v.value, p.First, " + CoalesceColumns(people, "p", {"Middle"}) + ", p.Last, " +
                                     CoalesceColumns(people, "p", {"Organization"}) +
                                     " FROM ABMultiValue v JOIN ABPerson p ON p.ROWID = v.record_id"
                                     " WHERE v.property IN (3, 4) ORDER BY v.record_id");
    while (query.Step()) {
        names.Add(query.Text(0), ContactDisplayName(query.Text(1), query.Text(2), query.Text(3), query.Text(4)));
    }
    if (!query.ok()) return ScanStatus::Failure(ScanStatus::QueryFailed, "contact names: " + query.Error());
    return ScanStatus::Success();
}
