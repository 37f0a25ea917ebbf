// Test support for the messages scanner: the conversations it delivered, as values that
// compare and print whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "scan/data_type.h"
#include "scan/result_records.h"
#include "scan/scanmanager/core/scanner_test_support.h"

namespace sms_test {

struct Message {
    bool deleted;
    bool outgoing;
    std::string body;
    std::int64_t time;
    bool operator==(const Message&) const = default;
};
struct Conversation {
    std::string address;
    std::string name;
    bool deleted;
    std::vector<Message> messages;
    bool operator==(const Conversation&) const = default;
};

// Long bodies print their start and their length.
inline void PrintTo(const Conversation& c, std::ostream* os)
{
    *os << c.address << " / " << c.name << (c.deleted ? " deleted" : "") << ":";
    for (const auto& m : c.messages) {
        *os << " [" << m.deleted << m.outgoing << " '" << m.body.substr(0, 40) << "'";
        if (m.body.size() > 40) *os << "~" << m.body.size();
        *os << " " << m.time << "]";
    }
}

// The conversations in chain order; each one's message count must be its messages'.
inline std::vector<Conversation> Read(const CollectingSink& sink)
{
    std::vector<Conversation> out;
    for (const auto* c : sink.Records<SmsConversationRecord>(DataTypeSms)) {
        Conversation conversation{Str(c->address), Str(c->contactName), c->deleted != 0, {}};
        for (const SmsMessageRecord* m = c->firstMessage; m; m = m->next) {
            conversation.messages.push_back({m->deleted != 0, m->outgoing != 0, Str(m->body), m->time});
        }
        EXPECT_EQ(c->messageCount, static_cast<int>(conversation.messages.size()));
        out.push_back(conversation);
    }
    return out;
}

}  // namespace sms_test
