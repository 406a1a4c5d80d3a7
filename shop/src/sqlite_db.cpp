/*
 * Wraps SQLite's C calls so that a statement is prepared, bound, stepped and finalized through one
 * object tied to its connection. A failing call leaves its message with the connection instead of
 * returning it, and a statement that failed to prepare yields no rows. A transaction consults that
 * message when it ends, so an error has to be taken after the commit, not before it.
 */
#include "sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace tarvo::shop {

Statement::Statement(Database& db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    db_.note_error("prepare");
    stmt_ = nullptr;
    done_ = true;
  }
}

// The source is left without a handle and marked done, so its destructor finalizes nothing and the
// handle is finalized once.
Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), done_(std::exchange(other.done_, true)) {}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, int64_t value) {
  if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) db_.note_error("bind");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (stmt_ && sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) db_.note_error("bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go away
  // before the statement is stepped.
  if (stmt_ &&
      sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK) {
    db_.note_error("bind");
  }
  return *this;
}

Statement& Statement::bind(int index, std::nullopt_t) {
  if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK) db_.note_error("bind");
  return *this;
}

bool Statement::next() {
  // Stepping a finished statement again would make SQLite start it over, so a second call after an
  // insert could add another row.
  if (done_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  done_ = true;
  if (rc != SQLITE_DONE) db_.note_error("step");
  return false;
}

void Statement::run() {
  while (next()) {
  }
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
  const auto* data = sqlite3_column_text(stmt_, column);
  if (!data) return {};
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

Database::~Database() { sqlite3_close_v2(db_); }

std::optional<std::string> Database::open(const std::string& path) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the message, so the message is read
    // before the handle is closed.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return "cannot open database '" + path + "': " + message;
  }
  sqlite3_busy_timeout(db_, 2000);
  exec("PRAGMA foreign_keys = ON");
  return take_error();
}

void Database::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) note_error("exec");
}

int64_t Database::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }

int Database::changes() const { return sqlite3_changes(db_); }

std::optional<std::string> Database::take_error() {
  auto error = std::move(error_);
  error_.reset();
  return error;
}

void Database::note_error(const char* what) {
  // SQLite's message describes the latest failed call on the connection, so this must run before
  // another call replaces it.
  if (!error_) error_ = std::string(what) + ": " + sqlite3_errmsg(db_);
}

Transaction::Transaction(Database& db) : db_(db) { db_.exec("BEGIN"); }

Transaction::~Transaction() {
  if (open_) db_.exec("ROLLBACK");
}

void Transaction::commit() {
  db_.exec(db_.has_error() ? "ROLLBACK" : "COMMIT");
  open_ = false;
}

}  // namespace tarvo::shop
