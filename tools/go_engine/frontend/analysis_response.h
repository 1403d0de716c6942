#pragma once
// A search's findings as KataGo's analysis protocol writes them: moveInfos, rootInfo, and on
// request ownership and policy, from the point of view the configuration asks for.

#include <nlohmann/json.hpp>
#include <optional>

#include "analysis_query.h"
#include "ownership_count.h"
#include "search/search_result.h"

namespace jorvo::go_engine {

// GTP vertex of a point (0..360 from the top-left, 361 pass): "Q16", "pass".
std::string vertex_of_point(int point);
// The point of a GTP vertex on 19 lines, kPassIndex for pass, -1 when it is not one.
int point_of_vertex(const std::string& vertex);

// `count`: a finished game's count, which replaces the search's lead, win rate and ownership.
nlohmann::json analysis_response(const AnalysisTask& task, const SearchResult& result,
                                 Perspective perspective,
                                 const std::optional<OwnershipCount>& count = std::nullopt);

}  // namespace jorvo::go_engine
