/*
 * Writes one XMLTV document into one guide source. The reader hands each channel and programme to
 * a sink that queues it and writes the queue once it reaches the pacer's batch size. After the
 * read the rest is written, and the source is swept of what the document did not reach. Every
 * write runs in lock turns: the lock and one transaction are held only until the turn's time is
 * up, then committed. Two import-mark runs note which guide channels and which programme channels
 * the document reached; the sweep reads them, and both runs end even on failure.
 */
#include "epg/epg_import.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "catalogue/fold_name.h"
#include "core/db.h"
#include "core/import_marks.h"
#include "core/error.h"
#include "core/events.h"
#include "core/log.h"
#include "core/pacing.h"
#include "epg/byte_source.h"

namespace orvane {

namespace {

constexpr std::string_view kEpgLog = "korvalink_lib::epg";
// This is checked only when a batch is written, so the gap between two progress events can be
// larger.
constexpr std::uint64_t kProgressEvery = 5000;

// Notes how long the database lock was held, for the import's statistics.
class HoldTimer {
public:
    explicit HoldTimer(std::chrono::nanoseconds& longest) : longest_(longest), start_(std::chrono::steady_clock::now()) {}
    // Keeps the largest hold over all turns of one import.
    ~HoldTimer() { longest_ = std::max(longest_, std::chrono::steady_clock::now() - start_); }
    HoldTimer(const HoldTimer&) = delete;
    HoldTimer& operator=(const HoldTimer&) = delete;

private:
    std::chrono::nanoseconds& longest_;
    std::chrono::steady_clock::time_point start_;
};

// One turn of the database lock: the lock, its hold noted for the import's
// statistics, and a transaction that the turn commits at its end.
class LockTurn {
public:
    // The deadline starts once the lock is held, so waiting for the lock does not shorten the
    // turn.
    explicit LockTurn(EpgImportBatch& batch)
        : conn_(batch.db->lock()),
          hold_(batch.longest_lock_hold),
          end_(std::chrono::steady_clock::now() + batch.lock_turn),
          tx_(*conn_) {}
    Connection& conn() { return *conn_; }
    bool over() const { return std::chrono::steady_clock::now() >= end_; }
    void commit() {
        try {
            tx_.commit();
        } catch (const std::exception& e) {
            throw EpgStepError("commit epg import", e);
        }
    }

private:
    // Members are destroyed in reverse order. The transaction ends first, then the hold is
    // measured, and the lock is released last, so the hold covers the whole transaction but not
    // the wait for the lock.
    DbHandle::Guard conn_;
    HoldTimer hold_;
    std::chrono::steady_clock::time_point end_;
    Transaction tx_;
};

// Deletes up to kClearSlice of one channel's programmes; fewer deleted means
// the channel has none left.
constexpr int kClearSlice = 128;
// Deleting through a rowid subquery bounds each statement to kClearSlice rows.
const std::string kClearSliceSql =
    "DELETE FROM epg_programs WHERE rowid IN (SELECT rowid FROM epg_programs WHERE source_id=?1 AND channel_id=?2 "
    "LIMIT " + std::to_string(kClearSlice) + ")";

void flush_rule(EpgImportBatch& batch, ImportPacer& pacer, EpgProgressTarget& target) {
    // Below the pacer's batch size, items only queue.
    if (batch.pending.size() < epg_batch_size(pacer)) return;
    write_epg_batch(batch);
    if (batch.programmes_written - target.programs_at_last_event >= kProgressEvery) {
        target.programs_at_last_event = batch.programmes_written;
        emit_epg_progress(target, batch.channels_written, batch.programmes_written, pacer.active());
    }
    // The pacer's pause comes after the batch and its progress event.
    pacer.tick();
}

// Hands the reader's items to the batch.
class BatchSink : public XmltvSink {
public:
    BatchSink(EpgImportBatch& batch, ImportPacer& pacer, EpgProgressTarget& target)
        : batch_(batch), pacer_(pacer), target_(target) {}
    void channel(EpgChannelItem item) override { push_epg_channel(batch_, pacer_, target_, std::move(item)); }
    void programme(EpgProgramme p) override { push_epg_programme(batch_, pacer_, target_, std::move(p)); }

private:
    EpgImportBatch& batch_;
    ImportPacer& pacer_;
    EpgProgressTarget& target_;
};

}  // namespace

EpgStepError::EpgStepError(std::string outer, const std::exception& cause)
    : Error(outer + ": " + cause.what()), outer_(std::move(outer)) {}

std::size_t epg_batch_size(const ImportPacer& pacer) {
    // Heavy mode allows larger batches, and playback cuts them tenfold. Heavy with playback gives
    // 500; neither gives 2000.
    if (pacer.heavy()) return pacer.active() ? 500 : 5000;
    return pacer.active() ? 200 : 2000;
}

void push_epg_programme(EpgImportBatch& batch, ImportPacer& pacer, EpgProgressTarget& target,
                        EpgProgramme programme) {
    batch.pending.emplace_back(std::move(programme));
    flush_rule(batch, pacer, target);
}

void push_epg_channel(EpgImportBatch& batch, ImportPacer& pacer, EpgProgressTarget& target, EpgChannelItem channel) {
    batch.pending.emplace_back(std::move(channel));
    flush_rule(batch, pacer, target);
}

void write_epg_batch(EpgImportBatch& batch) {
    if (batch.pending.empty()) return;
    std::vector<EpgBatchItem> items;
    // The swap leaves batch.pending empty, ready for the next items, before the first write.
    items.swap(batch.pending);

    // Every programme also goes into the guide's search index, which makes a
    // whole batch cost about a second: it is written in turns of the lock
    // instead. A turn that has run its time ends after its item, or between
    // two slices of a channel's old programmes being deleted.
    std::size_t next = 0;
    while (next < items.size()) {
        // Each pass is one turn. The cached statements are fetched again from the connection that
        // this turn holds.
        LockTurn turn(batch);
        Connection& conn = turn.conn();
        auto put_channel = conn.cached(
            "INSERT OR REPLACE INTO epg_channels(source_id, channel_id, display_name, name_folded, icon) "
            "VALUES(?1,?2,?3,?4,?5)");
        auto put_programme = conn.cached(
            "INSERT INTO epg_programs(source_id, channel_id, start, stop, title, subtitle, description, category, "
            "icon, episode_num, rating) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
        auto clear_slice = conn.cached(kClearSliceSql);
        auto mark = conn.cached("INSERT OR IGNORE INTO import_seen(run, id) VALUES(?1, ?2)");

        // The reset after each run lets the statement be bound again for the next item.
        const auto run = [](Statement& stmt) {
            stmt.run();
            stmt.reset();
        };
        std::uint64_t channels = 0;
        std::uint64_t programmes = 0;
        while (next < items.size()) {
            const EpgBatchItem& item = items[next];
            if (const auto* c = std::get_if<EpgChannelItem>(&item)) {
                put_channel.bind(1, batch.source_id).bind(2, c->id).bind(3, c->display_name);
                put_channel.bind(4, fold_name(c->display_name)).bind(5, c->icon);
                run(put_channel);
                mark.bind(1, batch.channel_run).bind(2, c->id);
                run(mark);
                ++channels;
            } else {
                const auto& p = std::get<EpgProgramme>(item);
                // channels_with_programmes holds the channels already cleared during this import,
                // so a channel's old programmes are deleted once, before its first new one.
                if (!batch.channels_with_programmes.contains(p.channel_id)) {
                    // The channel's first programme in this document: its old
                    // ones go first, a slice at a time.
                    clear_slice.bind(1, batch.source_id).bind(2, p.channel_id);
                    run(clear_slice);
                    // A full slice may leave more behind, so the same item comes round again
                    // without next moving, in this turn or in the next. With 300 old programmes,
                    // slices of 128, 128 and 44 are deleted, and only the short slice lets the
                    // programme be inserted.
                    if (conn.changes() == kClearSlice) {
                        if (turn.over()) break;
                        continue;
                    }
                    // The channel is noted in the programme run, so the sweep keeps its new
                    // programmes.
                    mark.bind(1, batch.programme_run).bind(2, p.channel_id);
                    run(mark);
                    batch.channels_with_programmes.insert(p.channel_id);
                }
                put_programme.bind(1, batch.source_id).bind(2, p.channel_id).bind(3, p.start).bind(4, p.stop);
                put_programme.bind(5, p.title).bind(6, p.subtitle).bind(7, p.description).bind(8, p.category);
                put_programme.bind(9, p.icon).bind(10, p.episode_num).bind(11, p.rating);
                run(put_programme);
                ++programmes;
            }
            ++next;
            // next moves first, so the item that used up the turn is committed with it.
            if (turn.over()) break;
        }
        turn.commit();
        // Items are counted only after the commit succeeds.
        batch.channels_written += channels;
        batch.programmes_written += programmes;
    }
}

void sweep_epg_source(EpgImportBatch& batch, bool complete) {
    // Without its end, the document leaves in place the old programmes of channels it did not
    // reach and the guide channels it did not list.
    if (!complete) {
        log::warn(kEpgLog, "epg " + batch.source_id +
                               ": the document has no end (download cut short?), what it did not reach is kept");
        return;
    }
    // The source's channels are visited one by one in id order, each found
    // by one index step: a channel the document did not reach loses its
    // programmes a slice at a time, in turns of the lock like the batches.
    // One statement over the whole source would hold the lock for as long
    // as it takes to read every programme of a large guide.
    std::optional<std::string> after;  // the last channel checked
    bool programmes_done = false;
    while (!programmes_done) {
        LockTurn turn(batch);
        Connection& conn = turn.conn();
        auto first_channel = conn.cached(
            "SELECT channel_id FROM epg_programs WHERE source_id=?1 ORDER BY channel_id LIMIT 1");
        auto next_channel = conn.cached(
            "SELECT channel_id FROM epg_programs WHERE source_id=?1 AND channel_id>?2 ORDER BY channel_id LIMIT 1");
        auto seen = conn.cached("SELECT 1 FROM import_seen WHERE run=?1 AND id=?2");
        auto clear_slice = conn.cached(kClearSliceSql);
        // Each channel is found as the first one after the last channel checked, so a new turn
        // resumes where the previous one stopped.
        for (;;) {
            Statement& find = after ? next_channel : first_channel;
            find.reset();
            find.bind(1, batch.source_id);
            if (after) find.bind(2, *after);
            if (!find.step()) {
                programmes_done = true;
                break;
            }
            // The channel id is copied out before the statement is reset.
            const std::string channel = find.text(0);
            find.reset();
            seen.reset();
            seen.bind(1, batch.programme_run).bind(2, channel);
            // A channel is kept when the document gave it programmes in this import.
            const bool kept = seen.step();
            seen.reset();
            if (!kept) {
                clear_slice.bind(1, batch.source_id).bind(2, channel);
                clear_slice.run();
                clear_slice.reset();
                // More left: the same channel comes first again.
                if (conn.changes() == kClearSlice) {
                    if (turn.over()) break;
                    continue;
                }
            }
            // after moves only past a channel that was kept or is now empty. With A kept and B
            // unseen with 200 rows, A is passed, then B loses 128 rows, is found again, loses 72,
            // and is passed.
            after = channel;
            if (turn.over()) break;
        }
        turn.commit();
    }
    // Guide channels the document did not list are deleted last, in one statement in their own
    // turn.
    LockTurn last(batch);
    auto channels = last.conn().cached(
        "DELETE FROM epg_channels WHERE source_id=?1 AND channel_id NOT IN (SELECT id FROM import_seen WHERE run=?2)");
    channels.bind(1, batch.source_id).bind(2, batch.channel_run);
    channels.run();
    channels.reset();
    last.commit();
}

void emit_epg_progress(const EpgProgressTarget& target, std::uint64_t channels, std::uint64_t programmes,
                       bool playback_active) {
    // Without an event hub, progress is only counted.
    if (!target.events) return;
    Json payload = Json::object();
    payload["playlistId"] = target.playlist_id;
    payload["sourceId"] = target.source_id;
    payload["stage"] = "import";
    payload["channels"] = channels;
    payload["programs"] = programmes;
    // pace is "gentle" while playback is active and null otherwise; done stays false for import
    // progress.
    payload["pace"] = playback_active ? Json("gentle") : Json(nullptr);
    payload["done"] = false;
    target.events->emit("epg:progress", payload);
}

EpgImportCounts import_xmltv(ByteSource& source, const EpgImportContext& ctx) {
    // A pacer is required, because the batch size and the pauses come from it.
    if (!ctx.pacer) throw Error("epg import without a pacer");
    XmltvReader reader(source);
    try {
        // Failures of the opening read become plain Errors: encoding errors keep their own text,
        // and other XML errors take the XMLTV error text.
        reader.open();
    } catch (const XmlEncodingError& e) {
        throw Error(e.what());
    } catch (const XmlError& e) {
        throw Error(xmltv_parse_error_text(e));
    }

    EpgImportBatch batch;
    batch.source_id = ctx.source_id;
    batch.db = ctx.db;
    {
        auto conn = ctx.db->lock();
        batch.channel_run = begin_import_marks(*conn);
        // There are two separate runs: one for the guide channels listed, one for the channels
        // that got programmes.
        batch.programme_run = begin_import_marks(*conn);
    }
    EpgProgressTarget target{ctx.events, ctx.playlist_id, ctx.source_id, 0};
    BatchSink sink(batch, *ctx.pacer, target);

    std::exception_ptr failure;
    try {
        bool complete = false;
        try {
            // Answers whether the document was read to its closing tag.
            complete = reader.read(sink);
        } catch (const XmlError& e) {
            throw Error(xmltv_parse_error_text(e));
        }
        // Writes the items left below a full batch before the sweep.
        write_epg_batch(batch);
        sweep_epg_source(batch, complete);
    } catch (...) {
        // The failure is held so that the marks are ended before it is rethrown, and the unwritten
        // queue is dropped.
        failure = std::current_exception();
        batch.pending.clear();
    }
    {
        auto conn = ctx.db->lock();
        end_import_marks(*conn, batch.channel_run);
        end_import_marks(*conn, batch.programme_run);
    }
    if (failure) std::rethrow_exception(failure);
    return {batch.channels_written, batch.programmes_written, batch.longest_lock_hold};
}

EpgImportCounts parse_xmltv_download(BodyReader& body, const EpgImportContext& ctx) {
    BodySource source(body);
    return import_xmltv(source, ctx);
}

EpgImportCounts parse_xmltv_file(std::FILE* file, const EpgImportContext& ctx) {
    // The caller still owns the file.
    FileSource source(file);
    return import_xmltv(source, ctx);
}

}  // namespace orvane
