// ShareLinkInput — turns what a user pastes into the link box (and the code box) into the share link and
// the extraction code that ResolveShare needs.
//
// People paste what the sharer sent them, which is rarely a bare link: "链接: https://pan.example/s/1abc
// 提取码: x7k2 复制这段内容…", a link with "?pwd=x7k2", a link without its scheme, stray spaces. The
// rules, in order:
//   - spaces (ASCII blanks and the full-width space) around both inputs are trimmed;
//   - a code written after the link as 提取码: / 提取码： / 密码: / 密码： (blanks allowed around the colon) is
//     taken from there, and so is a "pwd=" query parameter of the link, which is then removed from it;
//   - a code typed into the code box wins over both;
//   - a leading 链接: label is dropped and the link is the first blank-delimited word that is left;
//   - a link without a scheme gets "https://".
// Texts are in our encoding (GBK); the markers are searched for character by character so an ASCII byte
// inside a two-byte character never matches.
#pragma once

#include <string>
#include <string_view>

struct ShareLinkInput {
    std::string link;
    std::string code;
};

ShareLinkInput ParseShareLinkInput(std::string_view pasted, std::string_view typedCode = {});
