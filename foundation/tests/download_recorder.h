// A download callback for tests: records every call as a short text ("status 200",
// "start /a/b.bin 1000", "progress 0 8192/1000", "finish") and can stop the download at a
// chosen progress report. Safe to share between threads.
#pragma once

#include "foundation/net/url_downloader.h"
#include "platform/text/utf.h"

#include <mutex>
#include <string>
#include <vector>

class DownloadRecorder final : public IDownLoadCallBack {
public:
    // Answer 1 (stop) at this progress report, counted from 1; 0 never.
    explicit DownloadRecorder(int stopAtReport = 0) : m_stopAtReport(stopAtReport) {}
    // Answer 1 at the report whose done count reaches the total (the last block).
    void StopAtLastBlock() { m_stopAtLast = true; }

    int OnHttpStatus(int status, int) override { return Add("status " + std::to_string(status)); }
    int OnDownLoadStart(const std::wstring& path, int length, int) override
    {
        return Add("start " + WideToUtf8(path) + " " + std::to_string(length));
    }
    int OnDownLoadProgress(int failed, int, int done, int total, int) override
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back("progress " + std::to_string(failed) + " " + std::to_string(done) + "/" + std::to_string(total));
        m_done.push_back(done);
        const bool stop = (m_stopAtReport > 0 && static_cast<int>(m_done.size()) == m_stopAtReport) ||
                          (m_stopAtLast && done == total);
        return stop ? 1 : 0;
    }
    int OnDownLoadFinish(int) override { return Add("finish"); }

    std::vector<std::string> Calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    // The done counts of the progress reports, in order.
    std::vector<int> Progress() const
    {
        std::lock_guard guard(m_lock);
        return m_done;
    }
    // The calls without the progress reports.
    std::vector<std::string> Milestones() const
    {
        std::vector<std::string> milestones;
        for (const std::string& call : Calls()) {
            if (!call.starts_with("progress ")) milestones.push_back(call);
        }
        return milestones;
    }

private:
    int Add(std::string call)
    {
        std::lock_guard guard(m_lock);
        m_calls.push_back(std::move(call));
        return 0;
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<int> m_done;
    int m_stopAtReport;
    bool m_stopAtLast = false;
};
