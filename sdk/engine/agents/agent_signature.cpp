// Parsing of class signatures: "name(p=type,...);.classmethod();...".
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>
#include <string_view>

#include "engine/agents/agent_internal.h"

namespace {

// Turns a class signature text into an array of method declarations, and frees such an array
// again. agent_parse_signature cuts the text at ';', parse_method splits each piece into a name
// and a parenthesised list, parse_parameters cuts that list at ',', and parse_param resolves one
// type. Results go straight into the caller's AgentSignature, whose counts say how much is filled
// in. On an error agent_free_signature therefore undoes exactly what was built, including the
// references taken on agent classes.
bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  return text;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A letter followed by letters or digits.
bool valid_name(std::string_view name) {
  if (name.empty() || !is_letter(name.front())) return false;
  for (char c : name)
    if (!is_letter(c) && !is_digit(c)) return false;
  return true;
}

bool equals_insensitive(std::string_view a, const char *b) {
  size_t n = std::strlen(b);
  // The length is compared first because a string_view has no terminator to stop at; "int"
  // therefore does not match "integer".
  return a.size() == n && String_CompareLengthInsensitive(static_cast<int>(n), a.data(), b) == 0;
}

char *duplicate(std::string_view text) {
  return String_DuplicateLength(static_cast<int>(text.size()), text.data());
}

// Splits text at a separator; empty pieces are kept (the callers decide).
template <typename Visit> Err for_each_piece(std::string_view text, char separator, Visit visit) {
  for (;;) {
    size_t end = text.find(separator);
    Err result = visit(text.substr(0, end));
    // With no separator left, end is npos and the piece was the whole rest. "a;b;" gives "a", "b"
    // and an empty last piece. The first error stops the walk.
    if (result != Err_None || end == std::string_view::npos) return result;
    text.remove_prefix(end + 1);
  }
}

// "name=type" or "name=type*".
Err parse_param(std::string_view text, AgentParamDecl *out) {
  size_t equals = text.find('=');
  if (equals == std::string_view::npos) return Err_Invalid;
  std::string_view name = trim(text.substr(0, equals));
  std::string_view type = trim(text.substr(equals + 1));
  if (!valid_name(name)) return Err_Invalid;
  int out_form = 0;
  if (!type.empty() && type.back() == '*') {
    out_form = 1;
    type = trim(type.substr(0, type.size() - 1));
  }
  static const char *const kTypeWords[] = {"bool", "string", "integer", "float", "object"};
  AgentParamType code = AgentParamType_Invalid;
  // The index becomes the type code, so the order of kTypeWords must match the AgentParamType
  // values.
  for (int i = 0; i < 5; ++i)
    if (equals_insensitive(type, kTypeWords[i])) code = i;
  AgentClass *agent_class = nullptr;
  if (code == AgentParamType_Invalid) {
    if (type.empty() || type.size() > fwsdk::kAgentClassNameMax) return Err_Invalid;
    // The lookup takes a terminated string, so the name is copied here. The length check above
    // keeps both the copy and its terminator inside the buffer.
    char class_name[fwsdk::kAgentClassNameMax + 1];
    std::memcpy(class_name, type.data(), type.size());
    class_name[type.size()] = '\0';
    agent_class = fwsdk::agent_find_class(class_name);
    if (agent_class == nullptr) return Err_Invalid;
    code = AgentParamType_Agent;
  }
  out->name = duplicate(name);
  if (out->name == nullptr) return Err_Memory;
  // An out parameter is coded as its plain type plus 6: "integer" is 2 and "integer*" is 8.
  out->type = code + (out_form ? 6 : 0);
  out->agent_class = agent_class;
  // The reference is taken last, when nothing can fail any more, so the error returns above have
  // none to give back.
  if (agent_class != nullptr) fwsdk::agent_reference_class(agent_class);
  return Err_None;
}

Err parse_parameters(std::string_view text, AgentMethodDecl *decl) {
  text = trim(text);
  if (text.empty()) return Err_None;  // "()" declares none
  int count = 1;
  // One more than the commas is the number of pieces: "a=bool,b=string" needs two slots.
  for (char c : text) count += c == ',';
  decl->params = static_cast<AgentParamDecl *>(
      Memory_NewZero(sizeof(AgentParamDecl) * static_cast<size_t>(count)));
  if (decl->params == nullptr) return Err_Memory;
  return for_each_piece(text, ',', [&](std::string_view piece) {
    piece = trim(piece);
    // Unlike an empty method piece, an empty parameter is an error, so "a=bool," is refused. The
    // cast gives both returns of the lambda the same type.
    if (piece.empty()) return static_cast<Err>(Err_Invalid);
    Err result = parse_param(piece, &decl->params[decl->param_count]);
    // Only finished parameters are counted; agent_free_signature releases no others.
    if (result == Err_None) ++decl->param_count;
    return result;
  });
}

// "name(parameters)", the name optionally led by '.'.
Err parse_method(std::string_view text, AgentMethodDecl *decl) {
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return Err_Invalid;
  if (!trim(text.substr(close + 1)).empty()) return Err_Invalid;
  std::string_view name = trim(text.substr(0, open));
  if (!name.empty() && name.front() == '.') {
    decl->is_class_method = 1;
    // The name is not trimmed again, so a blank between '.' and the name makes valid_name refuse
    // it.
    name.remove_prefix(1);
  }
  if (!valid_name(name)) return Err_Invalid;
  decl->name = duplicate(name);
  if (decl->name == nullptr) return Err_Memory;
  return parse_parameters(text.substr(open + 1, close - open - 1), decl);
}

}  // namespace

namespace fwsdk {

// Whatever out held before is overwritten without being freed. A NULL text gives an empty
// signature and Err_None.
Err agent_parse_signature(const char *text, AgentSignature *out) {
  out->method_count = 0;
  out->methods = nullptr;
  if (text == nullptr) return Err_None;
  std::string_view all(text);
  int count = 1;
  // This is an upper bound: "a();b();" reserves three slots and fills two, since the empty last
  // piece is skipped.
  for (char c : all) count += c == ';';
  out->methods = static_cast<AgentMethodDecl *>(
      Memory_NewZero(sizeof(AgentMethodDecl) * static_cast<size_t>(count)));
  if (out->methods == nullptr) return Err_Memory;
  Err result = for_each_piece(all, ';', [&](std::string_view piece) {
    piece = trim(piece);
    if (piece.empty()) return static_cast<Err>(Err_None);
    // Counted before parsing, so a half-parsed declaration is freed too.
    AgentMethodDecl *decl = &out->methods[out->method_count++];
    return parse_method(piece, decl);
  });
  // After an error out is empty again, so the caller has nothing to free.
  if (result != Err_None) agent_free_signature(out);
  return result;
}

void agent_free_signature(AgentSignature *signature) {
  for (int i = 0; i < signature->method_count; ++i) {
    AgentMethodDecl &decl = signature->methods[i];
    for (int j = 0; j < decl.param_count; ++j) {
      Memory_Delete(decl.params[j].name);
      if (decl.params[j].agent_class != nullptr) agent_release_class(decl.params[j].agent_class);
    }
    Memory_Delete(decl.params);
    Memory_Delete(decl.name);
  }
  Memory_Delete(signature->methods);
  // The reset makes a second call find no methods.
  signature->method_count = 0;
  signature->methods = nullptr;
}

}  // namespace fwsdk
