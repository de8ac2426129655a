// The basic URL parser: one pass over the input's code points through the states of the
// URL Standard, without the state overrides that only the standard's setters use.
#include "base/url_parser.h"

#include <optional>
#include <string>
#include <vector>

#include "base/url_host.h"
#include "base/url_text.h"

namespace orvane::url {
namespace {

using detail::append_encoded;
using detail::EncodeSet;

// Marks the end of the input. It lies above the last Unicode code point, 0x10FFFF, so it cannot be
// mistaken for a character.
constexpr char32_t kEof = 0xFFFFFFFF;

// What the parser expects at the current character. A state that meets a character belonging to
// the next state steps pointer_ back, so that the new state reads it again.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// port() drops a port equal to this value. A scheme without a default keeps whatever port it is
// given.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }

// Leading and trailing controls and spaces go, and tabs and newlines anywhere, so that an
// address copied with stray white space still reads as the address.
std::u32string clean_input(std::string_view input) {
  std::u32string points = detail::to_code_points(input);
  size_t begin = 0, end = points.size();
  while (begin < end && is_c0_control_or_space(points[begin])) ++begin;
  while (end > begin && is_c0_control_or_space(points[end - 1])) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (points[i] != '\t' && points[i] != '\n' && points[i] != '\r') out.push_back(points[i]);
  }
  return out;
}

// Takes "C|" as well as "C:". path() turns the "|" into ":" when such a segment comes first in a
// file path.
bool is_windows_drive_letter(std::u32string_view text) {
  return text.size() == 2 && detail::is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && detail::is_ascii_alpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// The two characters count only at the end of the text or before a delimiter: "C:/x" starts with a
// drive letter, "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  return text.size() == 2 || std::u32string_view(U"/\\?#").find(text[2]) != std::u32string_view::npos;
}

// `lower` must already be in lower case, since only `text` is folded.
bool equals_ignoring_case(std::u32string_view text, std::u32string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (detail::to_ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::u32string_view segment) {
  return segment == U"." || equals_ignoring_case(segment, U"%2e");
}

// Encoded dots count as dots, in either case and in any mix, so "%2E." removes a segment just as
// ".." does.
bool is_double_dot_segment(std::u32string_view segment) {
  return segment == U".." || equals_ignoring_case(segment, U".%2e") || equals_ignoring_case(segment, U"%2e.") ||
         equals_ignoring_case(segment, U"%2e%2e");
}

// The path segments of a base, read back from their serialised form.
std::vector<std::string> path_segments(const Url& url) {
  std::vector<std::string> segments;
  if (url.path.empty()) return segments;
  // Skips the leading "/", so this is for paths that are not opaque. "/a/b" gives "a" and "b", and
  // "/" gives one empty segment, which finish() joins to "/" again.
  size_t start = 1;
  while (true) {
    size_t slash = url.path.find('/', start);
    if (slash == std::string::npos) {
      segments.push_back(url.path.substr(start));
      return segments;
    }
    segments.push_back(url.path.substr(start, slash - start));
    start = slash + 1;
  }
}

std::unexpected<Error> invalid(std::string_view why) {
  return failure(ErrorKind::malformed, "invalid URL: " + std::string(why));
}

// A state machine for a single parse. run() feeds characters to step(), which collects text in
// buffer_ and moves finished parts into url_, path_ or opaque_path_; finish() then joins the path.
// The base is borrowed and must outlive the run. The object is used up afterwards, because
// finish() moves the result out.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  Result<Url> run() {
    // The end of the input is a step of its own, in which states flush what they have gathered. If
    // that step moves pointer_ back, the loop goes on and the next state gets the end marker too;
    // it stops only when pointer_ is still at the end after a step.
    for (pointer_ = 0;; ++pointer_) {
      char32_t c = pointer_ < static_cast<long>(input_.size()) ? input_[pointer_] : kEof;
      TRY(step(c));
      if (pointer_ >= static_cast<long>(input_.size())) break;
    }
    return finish();
  }

 private:
  bool special() const { return is_special_scheme(url_.scheme); }
  std::u32string_view remaining() const {
    size_t next = static_cast<size_t>(pointer_) + 1;
    return next <= input_.size() ? std::u32string_view(input_).substr(next) : std::u32string_view();
  }
  // Includes the current character, which remaining() leaves out. The bound keeps it valid, and
  // empty, at the end of the input.
  std::u32string_view from_pointer() const {
    return std::u32string_view(input_).substr(std::min(static_cast<size_t>(pointer_), input_.size()));
  }
  bool is_slash(char32_t c) const { return c == '/' || (special() && c == '\\'); }
  bool ends_authority(char32_t c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  void shorten_path() {
    // A drive letter is the root of a file path, so ".." cannot remove it: "C:/.." stays at "C:/".
    if (url_.scheme == "file" && path_.size() == 1 && is_normalized_windows_drive_letter(path_[0])) return;
    if (!path_.empty()) path_.pop_back();
  }

  void start_fragment() {
    url_.fragment = std::string();
    state_ = State::fragment;
  }

  // A "?" or "#" opens the query or the fragment; true when `c` was one of them.
  bool starts_query_or_fragment(char32_t c) {
    if (c == '?') {
      url_.query = std::string();
      state_ = State::query;
      return true;
    }
    if (c == '#') {
      start_fragment();
      return true;
    }
    return false;
  }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  Status set_host(bool file_host) {
    // Which host form is read depends on special(), so url_.scheme must be set before this is
    // called.
    std::string host = TRY(detail::parse_host(buffer_, !special()));
    // A file address on "localhost" gets an empty host, the same as one that names no host.
    if (file_host && host == "localhost") host.clear();
    url_.host = std::move(host);
    buffer_.clear();
    return ok();
  }

  Status step(char32_t c) {
    switch (state_) {
      case State::scheme_start:
        if (detail::is_ascii_alpha(c)) {
          buffer_.push_back(detail::to_ascii_lower(c));
          state_ = State::scheme;
        } else {
          state_ = State::no_scheme;
          --pointer_;
        }
        return ok();
      case State::scheme:
        if (detail::is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(detail::to_ascii_lower(c));
        } else if (c == ':') {
          url_.scheme = detail::to_utf8(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            // File addresses take their own route even when the base has the same scheme, as
            // file() handles the base itself.
            state_ = State::file;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            // "http:x" with an http base is read relative to that base; with no base, or one of
            // another scheme, the x is taken as the host.
            state_ = State::special_relative_or_authority;
          } else if (special()) {
            state_ = State::special_authority_slashes;
          } else if (remaining().starts_with(U'/')) {
            state_ = State::path_or_authority;
            // Steps over the "/" just seen ahead, so path_or_authority looks at the character
            // after it: a second "/" opens an authority, anything else belongs to the path.
            ++pointer_;
          } else {
            opaque_path_ = std::string();
            state_ = State::opaque_path;
          }
        } else {
          buffer_.clear();
          state_ = State::no_scheme;
          // What looked like a scheme was not one, so reading starts over. The loop in run()
          // raises this to 0, which is why pointer_ has to be signed.
          pointer_ = -1;
        }
        return ok();
      case State::no_scheme:
        // From here on a base is certain to exist, which the relative states rely on. A base with
        // an opaque path can only have its fragment replaced: "#x" against "mailto:a" gives
        // "mailto:a#x".
        if (!base_ || (base_->has_opaque_path && c != '#')) return invalid("it has no scheme and no usable base");
        if (base_->has_opaque_path) {
          url_.scheme = base_->scheme;
          opaque_path_ = base_->path;
          url_.query = base_->query;
          start_fragment();
        } else {
          state_ = base_->scheme == "file" ? State::file : State::relative;
          --pointer_;
        }
        return ok();
      case State::special_relative_or_authority:
        if (c == '/' && remaining().starts_with(U'/')) {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = State::relative;
          --pointer_;
        }
        return ok();
      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return ok();
      case State::relative:
        // Has to come before is_slash(), which accepts a backslash only for a special scheme.
        url_.scheme = base_->scheme;
        if (is_slash(c)) {
          state_ = State::relative_slash;
          return ok();
        }
        copy_authority_from_base();
        path_ = path_segments(*base_);
        // Kept when the reference is empty or just a fragment. A "?" replaces it with a new query,
        // and a path discards it.
        url_.query = base_->query;
        if (!starts_query_or_fragment(c) && c != kEof) {
          url_.query.reset();
          // Drops the last segment of the base, so "c" against "/a/b" gives "/a/c".
          shorten_path();
          state_ = State::path;
          --pointer_;
        }
        return ok();
      case State::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state_ = State::authority;
        } else {
          // The reference has its own path from the root: host, port and credentials come from the
          // base, while path_ stays empty.
          copy_authority_from_base();
          state_ = State::path;
          --pointer_;
        }
        return ok();
      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining().starts_with(U'/')) {
          ++pointer_;
        } else {
          --pointer_;
        }
        return ok();
      case State::special_authority_ignore_slashes:
        // Skips any number of slashes of either kind, so a special address with too many of them
        // still finds its host.
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          --pointer_;
        }
        return ok();
      case State::authority:
        return authority(c);
      case State::host:
        // Colons inside the brackets belong to an IPv6 address and do not start a port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return invalid("host is missing");
          TRY(set_host(false));
          state_ = State::port;
        } else if (ends_authority(c)) {
          // The delimiter is left for path_start. Only a scheme that is not special may have an
          // empty host here.
          --pointer_;
          if (special() && buffer_.empty()) return invalid("host is missing");
          TRY(set_host(false));
          state_ = State::path_start;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(c);
        }
        return ok();
      case State::port:
        return port(c);
      case State::file:
        return file(c);
      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            std::vector<std::string> base_path = path_segments(*base_);
            // A path from the root stays on the drive of the base: "/x" against "/C:/a" gives
            // "/C:/x", unless the reference names a drive itself.
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_path.empty() &&
                is_normalized_windows_drive_letter(base_path[0])) {
              path_.push_back(base_path[0]);
            }
          }
          state_ = State::path;
          --pointer_;
        }
        return ok();
      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // The drive letter stays in the buffer and becomes the first path segment.
            state_ = State::path;
          } else if (buffer_.empty()) {
            url_.host = std::string();
            state_ = State::path_start;
          } else {
            TRY(set_host(true));
            state_ = State::path_start;
          }
        } else {
          buffer_.push_back(c);
        }
        return ok();
      case State::path_start:
        // A special address always passes through the path state, even at the end of the input,
        // and so gets at least "/". For other schemes the path may stay empty.
        if (special()) {
          state_ = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!starts_query_or_fragment(c) && c != kEof) {
          state_ = State::path;
          if (c != '/') --pointer_;
        }
        return ok();
      case State::path:
        path(c);
        return ok();
      case State::opaque_path:
        opaque_path(c);
        return ok();
      case State::query:
        if (c == '#' || c == kEof) {
          // Encoding waits until the query is complete; the set of characters to encode depends on
          // the scheme.
          EncodeSet set = special() ? EncodeSet::special_query : EncodeSet::query;
          for (char32_t q : buffer_) append_encoded(*url_.query, q, set);
          buffer_.clear();
          if (c == '#') start_fragment();
        } else {
          buffer_.push_back(c);
        }
        return ok();
      case State::fragment:
        if (c != kEof) append_encoded(*url_.fragment, c, EncodeSet::fragment);
        return ok();
    }
    return ok();
  }

  Status authority(char32_t c) {
    if (c == '@') {
      // A second "@" shows that the earlier one was part of the credentials, so it is put back in
      // encoded form. "u:a@b@h" gives the user name "u", the password "a%40b" and the host "h".
      if (at_sign_seen_) buffer_.insert(0, U"%40");
      at_sign_seen_ = true;
      for (char32_t point : buffer_) {
        // Only the first colon separates the name from the password; later ones belong to the
        // password. The flag outlasts this call, so text before a further "@" is added to the
        // password as well.
        if (point == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_encoded(password_token_seen_ ? url_.password : url_.username, point, EncodeSet::userinfo);
      }
      buffer_.clear();
    } else if (ends_authority(c)) {
      if (at_sign_seen_ && buffer_.empty()) return invalid("host is missing after the credentials");
      // Goes back to just before the text gathered since the last "@", or since the start of the
      // authority, because it was the host and port after all. With "a.b" in the buffer that is 3
      // + 1 characters, and the loop then moves on to the "a".
      pointer_ -= static_cast<long>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_.push_back(c);
    }
    return ok();
  }

  Status port(char32_t c) {
    if (detail::is_ascii_digit(c)) {
      buffer_.push_back(c);
      return ok();
    }
    if (!ends_authority(c)) return invalid("port is not a number");
    // A colon with no digits after it is accepted and leaves the port unset.
    if (!buffer_.empty()) {
      uint32_t value = 0;
      for (char32_t digit : buffer_) {
        value = value * 10 + (digit - '0');
        // Checked after each digit, so a long row of digits cannot overflow `value`, while leading
        // zeros do no harm.
        if (value > 65535) return invalid("port is out of range");
      }
      std::optional<uint16_t> fallback = default_port(url_.scheme);
      if (fallback && *fallback == value) {
        url_.port.reset();
      } else {
        url_.port = static_cast<uint16_t>(value);
      }
      buffer_.clear();
    }
    state_ = State::path_start;
    --pointer_;
    return ok();
  }

  Status file(char32_t c) {
    url_.scheme = "file";
    url_.host = std::string();
    if (c == '/' || c == '\\') {
      state_ = State::file_slash;
    } else if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      path_ = path_segments(*base_);
      url_.query = base_->query;
      if (!starts_query_or_fragment(c) && c != kEof) {
        url_.query.reset();
        // A reference that names a drive replaces the whole path of the base; any other replaces
        // only its last segment.
        if (!starts_with_windows_drive_letter(from_pointer())) {
          shorten_path();
        } else {
          path_.clear();
        }
        state_ = State::path;
        --pointer_;
      }
    } else {
      state_ = State::path;
      --pointer_;
    }
    return ok();
  }

  void path(char32_t c) {
    bool slash = is_slash(c);
    // Characters are encoded as they enter the buffer, so at the end of the segment the dot checks
    // see the encoded text.
    if (!(c == kEof || slash || c == '?' || c == '#')) {
      std::string encoded;
      append_encoded(encoded, c, EncodeSet::path);
      buffer_.append(encoded.begin(), encoded.end());
      return;
    }
    if (is_double_dot_segment(buffer_)) {
      shorten_path();
      // Without a slash after it the dot segment is the last one, and the empty segment keeps the
      // closing "/": "/a/b/.." becomes "/a/".
      if (!slash) path_.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!slash) path_.emplace_back();
    } else {
      // Only the first segment of a file path can be a drive, so "|" is left alone in later
      // segments and in other schemes.
      if (url_.scheme == "file" && path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      path_.push_back(detail::to_utf8(buffer_));
    }
    buffer_.clear();
    starts_query_or_fragment(c);
  }

  void opaque_path(char32_t c) {
    if (starts_query_or_fragment(c)) return;
    if (c == ' ') {
      // A space right before the query or fragment is encoded, so the path never ends in a
      // space that reading the address again without its query or fragment would strip.
      char32_t next = remaining().empty() ? kEof : remaining().front();
      *opaque_path_ += (next == '?' || next == '#') ? "%20" : " ";
    } else if (c != kEof) {
      append_encoded(*opaque_path_, c, EncodeSet::c0_control);
    }
  }

  Result<Url> finish() {
    // The presence of opaque_path_, even when empty, decides the kind of path. Otherwise each
    // segment gets a "/" before it, and having no segments gives an empty path.
    if (opaque_path_) {
      url_.path = std::move(*opaque_path_);
      url_.has_opaque_path = true;
    } else {
      url_.path.clear();
      for (const std::string& segment : path_) url_.path += "/" + segment;
    }
    return std::move(url_);
  }

  std::u32string input_;
  const Url* base_;
  long pointer_ = 0;
  State state_ = State::scheme_start;
  // Text gathered by the current state. scheme_start and file_host may hand theirs on to the next
  // state; the others must leave it empty, or it would leak into the next part.
  std::u32string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  Url url_;
  std::vector<std::string> path_;
  // Set only on the ways into the opaque_path state and when the base's opaque path is copied;
  // opaque_path() relies on it being there.
  std::optional<std::string> opaque_path_;
};

}  // namespace

Result<Url> parse(std::string_view input, const Url* base) { return Parser(clean_input(input), base).run(); }

}  // namespace orvane::url
