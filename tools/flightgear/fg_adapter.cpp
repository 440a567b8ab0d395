/*
 * Moves values both ways between FlightGear's text lines and the offset table. takeLine converts
 * the mapped fields of an output line and stores them, while the write hook set in the constructor
 * finds the rows that a program's write touches and queues input lines for them. The two sides
 * meet in the holds: a queued row gets a serial, and takeLine leaves that row alone until a line
 * echoes the serial or the time is up. Where both locks are needed, the module's comes first, then
 * mutex_.
 */
#include "fg_adapter.h"

#include <cstdlib>

namespace tolvane::flightgear {

namespace {

// Both ranges are half-open. A 4-byte write at 0x034C ends before 0x0350, so it touches the 2-byte
// row at 0x034E but not the one at 0x0350.
bool overlaps(std::uint32_t offset, std::uint32_t count, std::uint32_t rowOffset, std::uint32_t rowSize) {
    return offset < rowOffset + rowSize && rowOffset < offset + count;
}

constexpr std::uint16_t AdfMainOffset = 0x034C;
constexpr std::uint16_t AdfExtensionOffset = 0x0356;

}  // namespace

Adapter::Adapter(simmodule::SimModule& module, Family family)
    : module_(module), rows_(rowsFor(family)), layout_(outputLayout(rows_)), holds_(rows_.size()) {
    module_.withTable([this](simmodule::OffsetTable& table) {
        module_.onClientWrite = [this](std::uint32_t offset, std::uint32_t count, simmodule::OffsetTable& t) {
            clientWrote(offset, count, t, Clock::now());
        };
        table.set(0x3F02, 2, changeCount_);
        return 0;
    });
}

Adapter::~Adapter() {
    // The hook captures this, so it has to be cleared before the members are destroyed.
    module_.withTable([this](simmodule::OffsetTable&) {
        module_.onClientWrite = nullptr;
        return 0;
    });
}

bool Adapter::takeLine(const std::string& line, Clock::time_point now) {
    return module_.withTable([&](simmodule::OffsetTable& table) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!splitOutputLine(line, layout_, fields_)) return false;
        const auto applied = static_cast<std::uint32_t>(std::strtoul(fields_[0].c_str(), nullptr, 10));
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const MappingRow& row = rows_[i];
            if (layout_.first[i] < 0) continue;
            const std::string& value = fields_[static_cast<std::size_t>(layout_.first[i])];
            const std::string& second = layout_.second[i] >= 0 ? fields_[static_cast<std::size_t>(layout_.second[i])] : "";
            if (row.encoding == Encoding::ChangeWatch) {
                // FlightGear's own count of resets moving, or FlightGear coming back, is a reload.
                const auto reloads = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
                // Unless comeBack_ is set, the first line only gives reloads_ its baseline. A
                // reset and a comeback in the same line count once.
                if ((seenLine_ && reloads != reloads_) || comeBack_) ++changeCount_;
                comeBack_ = false;
                reloads_ = reloads;
                storeField(table, row, changeCount_);
                continue;
            }
            Hold& h = holds_[i];
            // The signed difference also holds across the wrap of the serial: with applied at
            // 0xFFFFFFFF and a hold of 1 it is -2, so the hold still stands.
            if (h.serial != 0) {
                // Serials only grow; one FlightGear has not seen yet is ahead of its echo.
                if (static_cast<std::int32_t>(applied - h.serial) < 0 && now < h.until) continue;
                h.serial = 0;
            }
            storeField(table, row, toOffset(row, value, second));
        }
        seenLine_ = true;
        return true;
    });
}

void Adapter::clientWrote(std::uint32_t offset, std::uint32_t count, simmodule::OffsetTable& table,
                          Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    const Hold* adfHold = nullptr;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const MappingRow& row = rows_[i];
        if (!row.written || !row.property || row.encoding == Encoding::AdfExtension) continue;
        // Both ADF fields make one frequency: the main row sends it when either field is written.
        const bool adf = row.encoding == Encoding::AdfMain;
        const bool touched = adf ? overlaps(offset, count, AdfMainOffset, 2) || overlaps(offset, count, AdfExtensionOffset, 2)
                                 : overlaps(offset, count, row.offset, row.size);
        if (!touched) continue;
        queueRow(i, table, now);
        if (adf) adfHold = &holds_[i];
    }
    if (!adfHold) return;
    // The loop above skips the extension row, so it gets a copy of the main row's hold. Otherwise
    // the next line could take back 0x0356 while 0x034C still keeps the new frequency.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].encoding == Encoding::AdfExtension) holds_[i] = *adfHold;
}

// Sends the row's value as it stands in the table, so a write of one byte of a 2-byte field still
// sends the whole field. The caller holds mutex_.
void Adapter::queueRow(std::size_t index, const simmodule::OffsetTable& table, Clock::time_point now) {
    ++serial_;
    if (serial_ == 0) serial_ = 1;  // 0 means "no hold"
    outgoing_.push_back(inputLine(index, toProperty(rows_[index], table), serial_));
    holds_[index] = {serial_, now + WriteHold};
}

std::vector<std::string> Adapter::takeOutgoing() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> out;
    out.swap(outgoing_);
    return out;
}

void Adapter::lost() {
    std::lock_guard<std::mutex> hold(mutex_);
    comeBack_ = true;
}

std::uint16_t Adapter::changeCount() {
    std::lock_guard<std::mutex> hold(mutex_);
    return changeCount_;
}

}  // namespace tolvane::flightgear
