#pragma once
// The search API's answer: a JSON array of {"DIT_NAME": name, "DIT_SIZE": bytes as a number,
// "DIT_ED2K": link}, written directly (the answer is the server's hottest output).
#include "Catalogue.h"

#include <string>
#include <vector>

std::string SearchAnswerJson(const std::vector<Resource>& results);
