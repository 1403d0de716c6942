#include "storage/sql_connection.h"

#include <stdexcept>

namespace jorvo::server {

std::int64_t SqlStatement::exec_returning_int64() {
    if (!step()) throw std::runtime_error("the statement returned no row");
    const auto value = int64(0);
    // Done with the row: the change is complete and the transaction can commit.
    reset();
    return value;
}

void SqlConnection::lock_row(const std::string& select_by_key, std::int64_t key, RowLock lock) {
    const std::string suffix = row_lock(lock);
    if (suffix.empty()) return;
    query(select_by_key + suffix, key)->step();
}

}  // namespace jorvo::server
