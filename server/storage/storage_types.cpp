/*
 * Converts the storage enums to the texts that name them and back, and applies a game's rating
 * change to a stored rating. Parsing tries each candidate through to_text, so every spelling is
 * written once and both directions agree.
 */
#include "storage/storage_types.h"

#include <algorithm>

#include "core/ratings.h"

namespace jorvo::server {

std::string to_text(TournamentStatus status) {
    switch (status) {
        case TournamentStatus::Registration:
            return "registration";
        case TournamentStatus::Running:
            return "running";
        case TournamentStatus::Finished:
            return "finished";
        case TournamentStatus::Cancelled:
            return "cancelled";
    }
    // Reached only by a value outside the enum, which then reads as cancelled.
    return "cancelled";
}

std::optional<TournamentStatus> tournament_status_from_text(const std::string& text) {
    for (auto status : {TournamentStatus::Registration, TournamentStatus::Running,
                        TournamentStatus::Finished, TournamentStatus::Cancelled}) {
        if (to_text(status) == text) return status;
    }
    return std::nullopt;
}

std::string to_text(CodePurpose purpose) {
    return purpose == CodePurpose::PasswordReset ? "password_reset" : "email_change";
}

std::string to_text(RatingOutcome outcome) {
    switch (outcome) {
        case RatingOutcome::Win:
            return "win";
        case RatingOutcome::Loss:
            return "loss";
        case RatingOutcome::Draw:
            return "draw";
        case RatingOutcome::None:
            break;
    }
    return "";
}

std::optional<RatingOutcome> rating_outcome_from_text(const std::string& text) {
    // None is left out, so the "" it is written as parses to nullopt.
    for (auto outcome : {RatingOutcome::Win, RatingOutcome::Loss, RatingOutcome::Draw}) {
        if (to_text(outcome) == text) return outcome;
    }
    return std::nullopt;
}

// With 1520 stored, a game that went from 1500 to 1512 gives 1532, not 1512.
double rating_after_change(double stored, const GameRating& change) {
    return std::max(static_cast<double>(ELO_MIN), stored + (change.new_elo - change.old_elo));
}

}  // namespace jorvo::server
