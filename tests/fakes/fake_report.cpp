/*
 * Runs a cpp-httplib server on a background thread bound to an ephemeral port on 127.0.0.1. Each
 * handler that accepts a report appends it under mutex_ and notifies arrived_, which
 * wait_for_reports waits on. set_report_status and set_info change their settings under the same
 * mutex, so a test may change them while requests are arriving. The constructor returns only after
 * the listen loop is running, and the destructor stops the loop and joins it.
 */
#include "fakes/fake_report.h"

#include <httplib.h>

#include <chrono>

namespace orvane::fake {

FakeReportServer::FakeReportServer() : server_(std::make_unique<httplib::Server>()) {
    // The direct address and both redirect targets share this handler, so a report is recorded
    // once wherever it lands. The status is read under the same lock as the append.
    auto take_report = [this](const httplib::Request& req, httplib::Response& res) {
        int status;
        {
            std::lock_guard lock(mutex_);
            reports_.push_back({req.get_header_value("Content-Type"), req.body});
            status = report_status_;
        }
        // Notified after the lock is released; waiters recheck reports_.size() under the lock.
        arrived_.notify_all();
        res.status = status;
        res.set_content("{}", "application/json");
    };
    server_->Post("/api/v1/device/report", [this, take_report](const httplib::Request& req, httplib::Response& res) {
        bool redirect;
        {
            std::lock_guard lock(mutex_);
            redirect = redirect_;
        }
        // With redirect set, nothing is recorded here. Only the follow-up request to
        // "/moved/report" adds the report, so a client that does not follow the 302 leaves
        // reports() empty.
        if (!redirect) return take_report(req, res);
        res.status = 302;
        res.set_header("Location", "/moved/report");
    });
    // Where a redirected report lands (a client may repeat it as a GET).
    server_->Post("/moved/report", take_report);
    server_->Get("/moved/report", take_report);
    server_->Get("/api/public/info", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        res.status = info_status_;
        res.set_content(info_body_, "application/json");
    });
    // Binds to any free port; base_url builds its address from this port.
    port_ = server_->bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a loop that has started.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeReportServer::~FakeReportServer() {
    server_->stop();
    if (listener_.joinable()) listener_.join();
}

std::string FakeReportServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeReportServer::set_report_status(int status, bool redirect) {
    std::lock_guard lock(mutex_);
    report_status_ = status;
    redirect_ = redirect;
}

void FakeReportServer::set_info(int status, std::string body) {
    std::lock_guard lock(mutex_);
    info_status_ = status;
    info_body_ = std::move(body);
}

std::vector<ReceivedReport> FakeReportServer::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

bool FakeReportServer::wait_for_reports(std::size_t n, int milliseconds) const {
    std::unique_lock lock(mutex_);
    // Returns true at once if n reports are already stored, including when n is 0.
    return arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return reports_.size() >= n; });
}

}  // namespace orvane::fake
