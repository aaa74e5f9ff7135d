/*
 * Opens the database, lets sqlite3_exec hand each row to a callback that appends its first column
 * to the result, and closes it.
 */
#include "sql.h"

#include <sqlite3.h>

namespace mp3skelno::test {

std::string Sql(const std::string& file, const std::string& statement) {
    sqlite3* db = nullptr;
    std::string result;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(
        db, statement.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "NULL";
            // Zero asks for the next row; anything else would abort the statement.
            return 0;
        },
        &result, nullptr);
    sqlite3_close(db);
    return result;
}

}  // namespace mp3skelno::test
