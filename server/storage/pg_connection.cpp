/*
 * Runs SQL on one PostgreSQL connection through statement objects that hold their parameters as
 * text and send them along with the SQL at the first step() or at exec(). Both paths end in
 * PgConnection::run, which uses the transaction opened by begin() or, when there is none, a scope
 * of its own that commits at once. A statement holds its complete result, and step() only moves a
 * row index over it. Statements keep a reference to their connection, so it must outlive them.
 */
#include "storage/pg_connection.h"

#include <pqxx/nontransaction>
#include <pqxx/prepared_statement>
#include <pqxx/result>

namespace jorvo::server {

namespace {

class PgStatement final : public SqlStatement {
  public:
    PgStatement(PgConnection& db, std::string sql) : db_(db), sql_(std::move(sql)) {}

    void bind(int index, std::int64_t value) override { set(index, pqxx::to_string(value)); }
    void bind(int index, double value) override { set(index, pqxx::to_string(value)); }
    void bind(int index, const std::string& value) override { set(index, value); }
    void bind_null(int index) override { set(index, std::nullopt); }
    using SqlStatement::bind;

    // The first call sends the SQL and stands on row 0, later calls move on by one: with two rows
    // the answers are true, true, false. Columns may be read only after a true.
    bool step() override {
        if (!result_) {
            run();
        } else {
            ++row_;
        }
        return row_ < result_->size();
    }
    int exec() override {
        run();
        // Read before reset() drops the result. The bound values survive reset(), so another
        // exec() sends them again unless they are bound anew.
        const int changed = static_cast<int>(result_->affected_rows());
        reset();
        return changed;
    }
    void reset() override {
        result_.reset();
        row_ = 0;
    }

    bool is_null(int column) const override { return field(column).is_null(); }
    std::int64_t int64(int column) const override { return field(column).as<std::int64_t>(); }
    double real(int column) const override { return field(column).as<double>(); }
    std::string text(int column) const override { return field(column).as<std::string>(); }

  private:
    void set(int index, std::optional<std::string> value) {
        // Indexes count from 1, like $1 in the SQL. Skipped ones go out as null: binding 3 first
        // makes three slots, of which 1 and 2 are empty.
        const auto at = static_cast<std::size_t>(index - 1);
        if (values_.size() <= at) values_.resize(at + 1);
        values_[at] = std::move(value);
    }

    void run() {
        std::vector<const char*> parameters;
        parameters.reserve(values_.size());
        for (const auto& value : values_) parameters.push_back(value ? value->c_str() : nullptr);
        result_ = db_.run(sql_, parameters);
        row_ = 0;
    }

    pqxx::field field(int column) const {
        return (*result_)[static_cast<pqxx::result::size_type>(row_)][column];
    }

    PgConnection& db_;
    std::string sql_;
    std::vector<std::optional<std::string>> values_;
    std::optional<pqxx::result> result_;
    std::size_t row_ = 0;
};

}  // namespace

PgConnection::PgConnection(const std::string& uri) : db_(uri) {
    // Notices (a table that exists already, …) are the database's chatter, not ours to print
    // on the server's standard error.
    pqxx::nontransaction quiet(db_);
    quiet.exec("SET client_min_messages TO warning");
}

// Members are destroyed in reverse order, so a transaction still open is aborted before its
// connection closes.
PgConnection::~PgConnection() = default;

std::unique_ptr<SqlStatement> PgConnection::prepare(const std::string& sql) {
    return std::make_unique<PgStatement>(*this, sql);
}

void PgConnection::begin() {
    transaction_ = std::make_unique<pqxx::work>(db_);
}

void PgConnection::commit() {
    // Ended whatever the commit does: a commit that fails cannot be tried again.
    const auto transaction = std::move(transaction_);
    transaction->commit();
}

void PgConnection::rollback() noexcept {
    // The transaction's end aborts it, quietly when the connection is gone.
    transaction_.reset();
}

const char* PgConnection::row_lock(RowLock lock) const {
    switch (lock) {
        case RowLock::Update:
            return " FOR UPDATE";
        case RowLock::NoKeyUpdate:
            return " FOR NO KEY UPDATE";
        case RowLock::Share:
            return " FOR SHARE";
    }
    return " FOR UPDATE";
}

const char* PgConnection::epoch_now() const {
    // now() is the start of the transaction, so it stays the same throughout one. The cast rounds
    // to the nearest second: 1700000000.6 becomes 1700000001.
    return "extract(epoch FROM now())::bigint";
}

const char* PgConnection::token_sequence() const {
    return "id";  // a serial column of the table, as PostgreSQL has no row numbers of its own
}

pqxx::result PgConnection::run(const std::string& sql, const std::vector<const char*>& parameters) {
    const auto values = pqxx::prepare::make_dynamic_params(parameters);
    if (transaction_) return transaction_->exec_params(sql, values);
    pqxx::nontransaction alone(db_);
    return alone.exec_params(sql, values);
}

}  // namespace jorvo::server
