#include "ui/jq.h"

#include <dlfcn.h>

#include <climits>

#include <jq.h>

namespace tarvo::ui {

namespace {

// The few functions of the library a filter uses. Only its headers are
// compiled in; the library itself is opened on the first compile.
struct Library {
  decltype(&::jq_init) init = nullptr;
  decltype(&::jq_teardown) teardown = nullptr;
  decltype(&::jq_set_error_cb) set_error_cb = nullptr;
  decltype(&::jq_compile) compile = nullptr;
  decltype(&::jq_start) start = nullptr;
  decltype(&::jq_next) next = nullptr;
  decltype(&::jv_parse_sized) parse_sized = nullptr;
  decltype(&::jv_get_kind) get_kind = nullptr;
  decltype(&::jv_invalid_has_msg) invalid_has_msg = nullptr;
  decltype(&::jv_invalid_get_msg) invalid_get_msg = nullptr;
  decltype(&::jv_string_value) string_value = nullptr;
  decltype(&::jv_string_length_bytes) string_length_bytes = nullptr;
  decltype(&::jv_dump_string) dump_string = nullptr;
  decltype(&::jv_copy) copy = nullptr;
  decltype(&::jv_free) free = nullptr;
  std::string error;  // why it could not be opened; empty when it was
};

template <class Fn>
bool bind(void* handle, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(::dlsym(handle, name));
  return slot != nullptr;
}

Library open() {
  Library lib;
  void* handle = ::dlopen("libjq.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    lib.error = std::string("cannot load libjq: ") + (why != nullptr ? why : "unknown reason");
    return lib;
  }
  bool all = bind(handle, "jq_init", lib.init) && bind(handle, "jq_teardown", lib.teardown) &&
             bind(handle, "jq_set_error_cb", lib.set_error_cb) && bind(handle, "jq_compile", lib.compile) &&
             bind(handle, "jq_start", lib.start) && bind(handle, "jq_next", lib.next) &&
             bind(handle, "jv_parse_sized", lib.parse_sized) && bind(handle, "jv_get_kind", lib.get_kind) &&
             bind(handle, "jv_invalid_has_msg", lib.invalid_has_msg) &&
             bind(handle, "jv_invalid_get_msg", lib.invalid_get_msg) &&
             bind(handle, "jv_string_value", lib.string_value) &&
             bind(handle, "jv_string_length_bytes", lib.string_length_bytes) &&
             bind(handle, "jv_dump_string", lib.dump_string) && bind(handle, "jv_copy", lib.copy) &&
             bind(handle, "jv_free", lib.free);
  if (!all) lib.error = "cannot load libjq: missing symbols";
  return lib;
}

const Library& library() {
  static const Library lib = open();
  return lib;
}

// The text of `value`, which is given up: a string as it is, any other
// value as compact JSON.
std::string textOf(const Library& lib, jv value) {
  if (lib.get_kind(value) != JV_KIND_STRING) value = lib.dump_string(value, 0);
  int length = lib.string_length_bytes(lib.copy(value));
  std::string text(lib.string_value(value), static_cast<size_t>(length));
  lib.free(value);
  return text;
}

}  // namespace

struct JqFilter::State {
  explicit State(const Library& library) : lib(library), jq(library.init()) {}
  ~State() {
    if (jq != nullptr) lib.teardown(&jq);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // jq's error callback: keeps what it reports while compiling.
  static void collect(void* state, jv message) {
    auto& target = *static_cast<State*>(state);
    if (!target.messages.empty()) target.messages += '\n';
    target.messages += textOf(target.lib, message);
  }

  const Library& lib;
  jq_state* jq;
  std::string messages;  // one a line
};

JqFilter::JqFilter(std::unique_ptr<State> state) : state_(std::move(state)) {}

JqFilter::~JqFilter() = default;

Result<std::unique_ptr<JqFilter>> JqFilter::compile(std::string_view program) {
  const Library& lib = library();
  if (!lib.error.empty()) return Error(lib.error);
  auto state = std::make_unique<State>(lib);
  if (state->jq == nullptr) return Error("cannot start jq");
  lib.set_error_cb(state->jq, State::collect, state.get());
  if (!lib.compile(state->jq, std::string(program).c_str()))
    return Error("invalid --jq expression: " + state->messages, ErrorKind::Usage);
  return std::unique_ptr<JqFilter>(new JqFilter(std::move(state)));
}

Status JqFilter::run(std::string_view document, std::string& output) {
  const Library& lib = state_->lib;
  if (document.size() > INT_MAX) return Error("--jq: the document is too large to filter", ErrorKind::BadInput);
  jv input = lib.parse_sized(document.data(), static_cast<int>(document.size()));
  if (lib.get_kind(input) == JV_KIND_INVALID)
    return Error("--jq: " + textOf(lib, lib.invalid_get_msg(input)), ErrorKind::BadInput);
  lib.start(state_->jq, input, 0);
  for (;;) {
    jv result = lib.next(state_->jq);
    if (lib.get_kind(result) != JV_KIND_INVALID) {
      output += textOf(lib, result) + "\n";
      continue;
    }
    if (!lib.invalid_has_msg(lib.copy(result))) {
      lib.free(result);
      return ok();
    }
    return Error("jq: error: " + textOf(lib, lib.invalid_get_msg(result)), ErrorKind::BadInput);
  }
}

}  // namespace tarvo::ui
