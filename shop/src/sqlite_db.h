// A thin layer over one SQLite connection. Every statement is prepared and
// its values bound, so request data never becomes SQL text.
//
// Failures do not surface at each call: the connection remembers the first
// error since the last `take_error`, and the request dispatcher checks it
// once per request. This keeps the handlers readable without letting an
// error pass unnoticed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvo::shop {

class Database;

// A prepared statement with its values bound; step through it with `next`.
class Statement {
 public:
  Statement(Database& db, std::string_view sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, bool value) { return bind(index, static_cast<int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::string& value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::nullopt_t);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
  }

  // True while a row is available; false at the end or after an error.
  bool next();
  // Runs the statement to its end (for writes).
  void run();

  int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  bool is_null(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool done_ = false;
};

class Database {
 public:
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Opens (creating if needed) the file; an empty path gives a private
  // temporary database that SQLite deletes when it is closed.
  std::optional<std::string> open(const std::string& path);

  // Prepares `sql` and binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  Statement query(std::string_view sql, const Args&... args) {
    Statement statement(*this, sql);
    int index = 1;
    (statement.bind(index++, args), ...);
    return statement;
  }
  template <class... Args>
  void run(std::string_view sql, const Args&... args) {
    query(sql, args...).run();
  }
  // First column of the first row, if there is one.
  template <class... Args>
  std::optional<int64_t> integer(std::string_view sql, const Args&... args) {
    Statement statement = query(sql, args...);
    if (!statement.next() || statement.is_null(0)) return std::nullopt;
    return statement.integer(0);
  }
  template <class... Args>
  std::optional<std::string> text(std::string_view sql, const Args&... args) {
    Statement statement = query(sql, args...);
    if (!statement.next() || statement.is_null(0)) return std::nullopt;
    return statement.text(0);
  }

  // Runs statements that take no values (schema, pragmas, transactions).
  void exec(const char* sql);
  int64_t last_insert_id() const;
  int changes() const;

  // The first error since the last call, clearing it.
  std::optional<std::string> take_error();
  void note_error(const char* what);
  bool has_error() const { return error_.has_value(); }

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::optional<std::string> error_;
};

// Rolls back unless committed, so an early return leaves no half-made change.
class Transaction {
 public:
  explicit Transaction(Database& db);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  // Commits, or rolls back when a statement of this request has failed.
  void commit();

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace tarvo::shop
