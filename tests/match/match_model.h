// SPDX-License-Identifier: Apache-2.0
// A plain, literal model of record matching for differential tests: the full
// 60 x 60 neighbour matrix, repeated removals when thinning, every step in
// the order written down for the matcher, no shortcuts. The library's matcher
// must agree with it on every input. Its state and types are in
// match_model_matcher.h, the pair table in match_model_pair_table.h, the
// correspondence and alignment in match_model_alignment.h.
#pragma once

#include "match_model_alignment.h"
#include "match_model_matcher.h"
#include "match_model_pair_table.h"
