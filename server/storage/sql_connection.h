#pragma once
// One connection to the database behind the storage, SQLite's or PostgreSQL's, so that the
// storage's queries are written once. Statements number their parameters $1, $2, …; what the
// two databases spell differently (row locks, the clock, the order of tokens) is asked of the
// connection. Every call may throw: the storage catches at its connection pool, never above.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace jorvo::server {

// How a row read in a transaction is held until the commit.
enum class RowLock {
    Update,       // the row will be changed: others wait to read it for a change of their own
    NoKeyUpdate,  // the same, but rows that only refer to it (by key) may still be added
    Share,        // the row must not change until the commit
};

class SqlStatement {
  public:
    virtual ~SqlStatement() = default;

    // Parameters count from 1 and keep their value until bound again.
    virtual void bind(int index, std::int64_t value) = 0;
    virtual void bind(int index, double value) = 0;
    virtual void bind(int index, const std::string& value) = 0;
    virtual void bind_null(int index) = 0;
    void bind(int index, int value) { bind(index, static_cast<std::int64_t>(value)); }
    void bind(int index, const char* value) { bind(index, std::string(value)); }
    template <class T>
    void bind(int index, const std::optional<T>& value) {
        if (value) {
            bind(index, *value);
        } else {
            bind_null(index);
        }
    }
    // Binds `values` to $1, $2, … in their order.
    template <class... Values>
    void bind_all(const Values&... values) {
        int index = 0;
        (bind(++index, values), ...);
    }

    // Runs the statement on the first call and steps to the next row of its result on each
    // call; false after the last row.
    virtual bool step() = 0;
    // Runs a statement that returns no rows and makes it ready to run again; the number of
    // rows it changed.
    virtual int exec() = 0;
    // Makes the statement ready to run again after rows were read (the values stay bound).
    virtual void reset() = 0;
    // Runs an INSERT … RETURNING of one whole number and gives that number of the row added.
    std::int64_t exec_returning_int64();

    // Columns of the current row, counted from 0.
    virtual bool is_null(int column) const = 0;
    virtual std::int64_t int64(int column) const = 0;
    int integer(int column) const { return static_cast<int>(int64(column)); }
    virtual double real(int column) const = 0;
    virtual std::string text(int column) const = 0;
};

class SqlConnection {
  public:
    virtual ~SqlConnection() = default;

    virtual std::unique_ptr<SqlStatement> prepare(const std::string& sql) = 0;

    // A transaction for a change; SqlTransaction pairs them. The changes of one transaction
    // are stored together or not at all.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

    // What a SELECT in a transaction ends with to hold the rows it reads until the commit.
    // Empty where a transaction that changes anything holds the whole database from its
    // beginning, so that no other writer can come between its reads and its writes anyway.
    virtual const char* row_lock(RowLock lock) const = 0;
    // The database's own clock in seconds since the Unix epoch, as an SQL expression.
    virtual const char* epoch_now() const = 0;
    // The column that numbers the rows of `tokens` in the order they were stored.
    virtual const char* token_sequence() const = 0;

    // Locks the row that `select_by_key` (a SELECT with the one parameter $1) finds until the
    // commit; nothing where the transaction holds the whole database already.
    void lock_row(const std::string& select_by_key, std::int64_t key, RowLock lock);

    template <class... Values>
    std::unique_ptr<SqlStatement> query(const std::string& sql, const Values&... values) {
        auto statement = prepare(sql);
        statement->bind_all(values...);
        return statement;
    }
    // Runs a statement that returns no rows; the number of rows it changed.
    template <class... Values>
    int exec(const std::string& sql, const Values&... values) {
        return query(sql, values...)->exec();
    }
};

// A transaction that is rolled back unless it was committed.
class SqlTransaction {
  public:
    explicit SqlTransaction(SqlConnection& db) : db_(db) { db_.begin(); }
    ~SqlTransaction() {
        if (!committed_) db_.rollback();
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    void commit() {
        db_.commit();
        committed_ = true;
    }

  private:
    SqlConnection& db_;
    bool committed_ = false;
};

}  // namespace jorvo::server
