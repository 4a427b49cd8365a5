#pragma once
// The fake vendor service of the tests: a real HTTP server on 127.0.0.1 that
// takes error reports (POST /api/v1/device/report) and serves the public
// information document (GET /api/public/info). It keeps the bodies it was
// sent and answers with the status and body it is told to.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace orvane::fake {

struct ReceivedReport {
    std::string content_type;
    std::string body;
};

class FakeReportServer {
public:
    FakeReportServer();
    ~FakeReportServer();
    FakeReportServer(const FakeReportServer&) = delete;
    FakeReportServer& operator=(const FakeReportServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    // The status reports are answered with (201 by default). With
    // redirect set, a report is first sent on with a 302 to a second address
    // that answers this status.
    void set_report_status(int status, bool redirect = false);
    // What GET /api/public/info answers.
    void set_info(int status, std::string body);

    std::vector<ReceivedReport> reports() const;
    // Waits until at least n reports arrived; false after the time limit.
    bool wait_for_reports(std::size_t n, int milliseconds = 5000) const;

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread listener_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    int report_status_ = 201;
    bool redirect_ = false;
    int info_status_ = 200;
    std::string info_body_ = "{}";
    std::vector<ReceivedReport> reports_;
};

}  // namespace orvane::fake
