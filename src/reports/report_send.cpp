// Error reports: whether one goes out at all, its body, and its delivery.
#include <cstdlib>
#include <mutex>
#include <set>

#include "core/app_state.h"
#include "core/http.h"
#include "core/log.h"
#include "reports/reports.h"
#include "reports/reports_internal.h"
#include "settings/app_info.h"
#include "settings/settings.h"
#include "settings/settings_store.h"

namespace orvane {

namespace {

// The automatic reports sent in this run, by kind and message. Never
// cleared: once full, no automatic report goes out until the next start.
struct SentReports {
    // The mutex makes the check and the insert in register_report one step, so two identical
    // reports sent at once cannot both pass.
    std::mutex mutex;
    std::set<std::string> keys;
};

// A function-local static: built on first use and shared by every caller in the process.
SentReports& sent_reports() {
    static SentReports register_;
    return register_;
}

// False when the report was already sent or the register is full.
bool register_report(const std::string& key) {
    auto& sent = sent_reports();
    std::lock_guard lock(sent.mutex);
    // The full check comes first: once 30 keys are stored, every automatic report is refused, even
    // one never seen before, and nothing more is stored.
    if (sent.keys.size() >= kSentReportLimit || sent.keys.count(key)) return false;
    sent.keys.insert(key);
    return true;
}

// Lines are joined with "\n", with no trailing newline; no lines gives "".
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// Without a database there are no secrets, so only address redaction and the length caps apply.
// The connection guard holds the lock for the whole known_secrets call, as that function requires.
std::vector<std::string> secrets_of(AppState& state, const Settings& settings) {
    if (!state.db) return {};
    auto conn = state.db->lock();
    return known_secrets(*conn, settings);
}

}  // namespace

void reset_sent_reports_for_tests() {
    auto& sent = sent_reports();
    std::lock_guard lock(sent.mutex);
    sent.keys.clear();
}

std::string report_base_url() {
    std::string base = kBuiltInReportBaseUrl;
    if (const char* env = std::getenv("ORVANE_REPORT_BASE_URL"); env && *env) base = env;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// kFields and kMembers run in parallel: index i names both the JSON key and the member it fills.
// In the object form, kind and message are required and the other three stay empty when absent. In
// the array form, fields are filled by position, so ["crash","boom"] fills only kind and message.
ReportInput report_input_from_value(const Json& value) {
    static const char* const kFields[] = {"kind", "message", "details", "deviceModel", "osVersion"};
    std::string ReportInput::*const kMembers[] = {&ReportInput::kind, &ReportInput::message, &ReportInput::details,
                                                  &ReportInput::device_model, &ReportInput::os_version};
    ReportInput input;
    if (value.is_object()) {
        for (std::size_t i = 0; i < 5; ++i) {
            auto it = value.find(kFields[i]);
            if (it == value.end()) {
                if (i < 2) throw Error(std::string("missing field `") + kFields[i] + "`");
                continue;
            }
            if (!it->is_string())
                throw Error(std::string("invalid type for `") + kFields[i] + "`: expected a string");
            input.*kMembers[i] = it->get<std::string>();
        }
        return input;
    }
    if (value.is_array()) {
        if (value.size() < 2 || value.size() > 5)
            throw Error("invalid length " + std::to_string(value.size()) + ", expected 2 to 5 elements");
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_string())
                throw Error(std::string("invalid type for `") + kFields[i] + "`: expected a string");
            input.*kMembers[i] = value[i].get<std::string>();
        }
        return input;
    }
    throw Error("invalid type: expected struct ReportInput");
}

// Manual reports skip both the settings switch and the register. The message is filtered before it
// is registered, so an empty one throws without taking a slot, and the key uses the filtered text:
// messages that differ only past 500 bytes, or only in a secret, count as one.
bool send_report(AppState& state, const ReportInput& input) {
    const Settings settings = settings_snapshot(*state.settings);
    const bool manual = input.kind == kManualReportKind;
    if (!settings.error_reports && !manual) return false;

    const std::vector<std::string> secrets = secrets_of(state, settings);
    // Secrets are scrubbed while the text is still whole, before redaction reshapes it. Truncation
    // comes last, so the cap applies to the text as sent.
    auto filtered = [&](std::string_view text, std::size_t limit) {
        return truncate_ellipsis(redact_urls(scrub_secrets(text, secrets)), limit);
    };

    const std::string message = filtered(trim_white_space(input.message), kMessageLimit);
    // The message is trimmed first, so one made only of white space throws here.
    if (message.empty()) throw Error("rapport vide");

    if (!manual && !register_report(input.kind + ":" + message)) return false;

    // A model the page gives is sent as given; only a blank one is replaced.
    std::string device_model = trim_white_space(input.device_model).empty() ? local_device_model() : input.device_model;
    // At most 60 lines; a missing or unreadable log gives an empty tail.
    const std::string log_tail = join_lines(read_last_lines(state.data_dir / kLogFileName, kReportLogLines));

    Json body = Json::object();
    body["appVersion"] = build_app_info(state).version;
    body["details"] = filtered(input.details, kDetailsLimit);
    body["deviceModel"] = truncate_ellipsis(device_model, kDeviceModelLimit);
    body["kind"] = input.kind;
    body["logTail"] = filtered(log_tail, kLogTailLimit);
    body["message"] = message;
    body["osVersion"] = truncate_ellipsis(input.os_version, kOsVersionLimit);
    body["platform"] = "LINUX";
    body["uiMode"] = settings.ui_mode;

    HttpRequest request;
    request.method = "POST";
    request.url = report_base_url() + kReportPath;
    request.headers = {{"Content-Type", "application/json"}};
    // The body is compact, keeps non-ASCII as UTF-8, and replaces invalid UTF-8 instead of
    // throwing, so a malformed operating-system or model text from the page cannot stop the send.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.timeout = std::chrono::seconds(15);

    HttpResponse response;
    try {
        response = state.http.send(request);
    } catch (const std::exception& e) {
        throw Error::context("serveur injoignable", e);
    }
    // Only a 2xx status counts as delivered. The register slot taken above stays used even when
    // the send throws, so that automatic report is not tried again in this run.
    if (response.status >= 200 && response.status <= 299) return true;
    throw Error("HTTP " + std::to_string(response.status));
}

}  // namespace orvane
