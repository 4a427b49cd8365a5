#pragma once
// Writing one XMLTV document into one guide source: batches in one
// transaction each, the per-channel replacement of programmes, and the sweep
// of what a complete document no longer holds.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

#include "epg/epg.h"
#include "epg/xmltv_reader.h"

namespace orvane {

using EpgBatchItem = std::variant<EpgChannelItem, EpgProgramme>;

struct EpgImportBatch {
    std::string source_id;
    std::shared_ptr<DbHandle> db;
    std::vector<EpgBatchItem> pending;
    // Channels whose first programme of this document was written (their old
    // programmes deleted then); kept across batches.
    std::unordered_set<std::string> channels_with_programmes;
    std::int64_t channel_run = 0;
    std::int64_t programme_run = 0;
    std::uint64_t channels_written = 0;
    std::uint64_t programmes_written = 0;
    std::chrono::nanoseconds longest_lock_hold{0};
    // How long one turn of the database lock may last: a batch is written in
    // as many turns as it needs, each committed on its own, so that commands
    // waiting for the database get in between.
    std::chrono::nanoseconds lock_turn = std::chrono::milliseconds(40);
};

struct EpgProgressTarget {
    std::shared_ptr<EventHub> events;
    std::string playlist_id;
    std::string source_id;
    std::uint64_t programs_at_last_event = 0;
};

// 5,000 / 500 in heavy mode, 2,000 / 200 otherwise (idle / playing).
std::size_t epg_batch_size(const ImportPacer& pacer);

// Appends and applies the flush rule: write when the batch is full, a
// progress event at most every 5,000 programmes, then the pacer's pause.
void push_epg_programme(EpgImportBatch& batch, ImportPacer& pacer, EpgProgressTarget& target,
                        EpgProgramme programme);
void push_epg_channel(EpgImportBatch& batch, ImportPacer& pacer, EpgProgressTarget& target, EpgChannelItem channel);

void write_epg_batch(EpgImportBatch& batch);
void sweep_epg_source(EpgImportBatch& batch, bool complete);
void emit_epg_progress(const EpgProgressTarget& target, std::uint64_t channels, std::uint64_t programmes,
                       bool playback_active);

// The whole import of one document from any byte source.
EpgImportCounts import_xmltv(ByteSource& source, const EpgImportContext& ctx);

}  // namespace orvane
