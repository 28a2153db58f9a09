// EngineFailureText — the engine's failure codes ("失败代码" of a task in state 7) in words, for the user.
#pragma once

#include <cstdint>
#include <string>

std::string EngineFailureText(int32_t code);
