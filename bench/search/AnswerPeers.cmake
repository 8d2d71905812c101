# The earlier readers of a search API answer (AnswerPeers.h), for the answer benchmark, the
# answer fuzzer and the answer tests. Included from each of them; the library is made once.
if(NOT TARGET qf_answer_peers)
  add_library(qf_answer_peers STATIC
    ${CMAKE_CURRENT_LIST_DIR}/FlatAnswerScanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NlohmannAnswerReader.cpp)
  target_include_directories(qf_answer_peers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(qf_answer_peers PRIVATE ${QF_WARNINGS})
  target_link_libraries(qf_answer_peers PUBLIC qf_search PRIVATE nlohmann_json::nlohmann_json)
endif()
