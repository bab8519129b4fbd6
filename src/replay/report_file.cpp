/*
 * Moves report lines between memory and an open file. On the reading side, next() searches one
 * buffer for a line end and has fill() add bytes until it finds one or the file stops. On the
 * writing side, put() counts in whole_ the bytes of the lines stored in full, and fail() cuts the
 * file back to that size. The writer's first error sticks: later lines are refused, and close()
 * returns false.
 */
#include "replay/report_file.h"

#include <cerrno>
#include <cstring>

#include "replay/text.h"

namespace net::replay {

namespace {

// Bytes read from the report at a time.
constexpr size_t READ_PIECE = 65536;

std::string cannot(bool writable, const std::string& path, const std::string& cause) {
    return std::string(writable ? "cannot write '" : "cannot read '") + escape_bytes(path) +
           "': " + cause;
}

// A file system that cannot sync still holds the line.
bool sync_unsupported(int error) { return error == EINVAL || error == EROFS; }

}  // namespace

bool open_report_file(ReportFiles& files, const std::string& path, bool writable,
                      OpenedReport& opened, std::string& why) {
    opened = OpenedReport{};
    ReportKind kind = ReportKind::ABSENT;
    if (const int error = files.open(path.c_str(), writable, opened.file, kind); error != 0) {
        why = cannot(writable, path, std::strerror(error));
        return false;
    }
    if (kind == ReportKind::OTHER) {
        why = cannot(writable, path, "not a regular file");
        return false;
    }
    opened.absent = kind == ReportKind::ABSENT;
    // Only a writer takes the lock, so reading does not depend on whether another run holds it.
    if (!writable) return true;
    const int error = files.lock(opened.file);
    if (error == ENOLCK) {
        opened.warning = "cannot lock '" + escape_bytes(path) + "': " + std::strerror(error) +
                         "; a second run on it is not refused";
        return true;
    }
    if (error == 0) return true;
    why = error == EWOULDBLOCK || error == EAGAIN
              ? cannot(true, path, "another run is writing it")
              : cannot(true, path, std::string("cannot lock it: ") + std::strerror(error));
    (void)files.close(opened.file);  // nothing written yet: nothing is lost
    // The descriptor is closed already; -1 keeps the caller from using or closing it again.
    opened.file = -1;
    return false;
}

bool ReportLineReader::fill() {
    if (end_) return false;
    const size_t held = buffer_.size();
    // The buffer grows by a full piece before the read and shrinks afterwards to what arrived, so
    // the bytes held from before stay in front.
    buffer_.resize(held + READ_PIECE);
    size_t got = 0;
    int error = 0;
    while ((error = files_.read_at(file_, read_to_, buffer_.data() + held, READ_PIECE, got)) ==
           EINTR) {
    }
    buffer_.resize(held + got);
    if (error != 0) {
        error_ = error;
        return false;
    }
    if (got == 0) end_ = true;
    read_to_ += got;
    return got > 0;
}

ReportLineReader::Got ReportLineReader::next(std::string& line) {
    size_t end = buffer_.find('\n');
    while (end == std::string::npos) {
        // Checked before each read, so a file with no line end is given up after at most 131072
        // buffered bytes instead of being loaded whole.
        if (buffer_.size() > MAX_REPORT_LINE) return TOO_LONG;
        if (!fill()) {
            if (error_ != 0) return ERROR;
            if (buffer_.empty()) return END;
            // at_ is not moved for a torn line, so offset() still gives the end of the last whole
            // line.
            line = std::move(buffer_);
            buffer_.clear();
            return TORN;
        }
        end = buffer_.find('\n');
    }
    if (end > MAX_REPORT_LINE) return TOO_LONG;
    line.assign(buffer_, 0, end);
    buffer_.erase(0, end + 1);
    at_ += end + 1;
    return LINE;
}

void ReportWriter::fail(int error) {
    error_ = error;
    // the torn line goes; should the cut fail too, the next resume cuts it
    (void)files_.truncate(file_, whole_);
}

bool ReportWriter::write_whole(std::string_view line) {
    while (!line.empty()) {
        size_t stored = 0;
        const int error = files_.append(file_, line.data(), line.size(), stored);
        if (error == EINTR) continue;
        if (error != 0 || stored == 0) {
            // a write that stores nothing is a disk with no room left
            fail(error != 0 ? error : ENOSPC);
            return false;
        }
        // A write may store only part of the line; the next pass appends the rest.
        line.remove_prefix(stored);
    }
    return true;
}

bool ReportWriter::put(std::string_view line) {
    if (error_ != 0) return false;
    if (cut_due_) {
        cut_due_ = false;
        if (const int error = files_.truncate(file_, whole_); error != 0) {
            error_ = error;
            return false;
        }
    }
    if (!write_whole(line)) return false;
    whole_ += line.size();
    const int64_t now = files_.now_ns();
    // sync_due_ starts at 0, so the first line is normally synced at once. After a sync at 5.0 s,
    // a line at 5.4 s returns here and one at 6.0 s is synced.
    if (now < sync_due_) return true;
    sync_due_ = now + REPORT_SYNC_INTERVAL_NS;
    const int error = files_.sync(file_);
    if (error == 0 || sync_unsupported(error)) return true;
    fail(error);
    return false;
}

bool ReportWriter::close() {
    if (error_ == 0) {
        const int error = files_.sync(file_);
        if (error != 0 && !sync_unsupported(error)) error_ = error;
    }
    // The file is closed even after a failed write, but an earlier error is kept, as it is the
    // cause.
    if (const int error = files_.close(file_); error != 0 && error_ == 0) error_ = error;
    file_ = -1;
    return error_ == 0;
}

}  // namespace net::replay
