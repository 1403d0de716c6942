/*
 * Turns a message code and a language code into the text a client is shown. The texts sit in one
 * constant table, with a row for each code and four columns in a fixed language order; the lookup
 * picks the row by code and the column by language. Nothing but that order ties the two halves
 * together, so a change to it has to be made in both. The table is the only thing kept between
 * calls.
 */
#include "texts/messages.h"

#include <array>
#include <map>

namespace jorvo::server {

namespace {

// Japanese, English, Chinese, Korean.
using Texts = std::array<const char*, 4>;

// Built the first time message() runs and shared from then on: C++ initialises a function-local
// static once, even when several threads arrive together, and a const map can be read by all of
// them without a lock. Every row must keep the order Japanese, English, Chinese, Korean, because
// message() picks by position. A row with fewer than four texts would still compile, with null
// pointers in its last places.
const std::map<Msg, Texts>& table() {
    static const std::map<Msg, Texts> texts = {
        {Msg::LoginFailed,
         {"ハンドルネームまたはパスワードが正しくありません", "Incorrect handle name or password.",
          "用户名或密码不正确", "핸들 네임 또는 비밀번호가 올바르지 않습니다"}},
        {Msg::LoginThrottled,
         {"ログインの失敗が続いたため、しばらくしてからもう一度お試しください",
          "Too many failed logins. Please try again later.", "登录失败次数过多，请稍后再试",
          "로그인 실패가 너무 많습니다. 잠시 후 다시 시도하세요"}},
        {Msg::TooManyRequests,
         {"短時間に多くのリクエストがありました。しばらくしてからもう一度お試しください",
          "Too many requests. Please try again later.", "请求过于频繁，请稍后再试",
          "요청이 너무 많습니다. 잠시 후 다시 시도하세요"}},
        {Msg::HandleTaken,
         {"このハンドルネームは既に使われています", "This handle name is already taken.",
          "该用户名已被使用", "이미 사용 중인 핸들 네임입니다"}},
        {Msg::HandleInvalid,
         {"ハンドルネームは20字以内で入力してください", "Handle name must be 1 to 20 characters.",
          "用户名须为1至20个字符", "핸들 네임은 1~20자로 입력하세요"}},
        {Msg::HandleReserved,
         {"このハンドルネームは使用できません", "This handle name cannot be used.",
          "该用户名不可使用", "이 핸들 네임은 사용할 수 없습니다"}},
        {Msg::PasswordInvalid,
         {"パスワードは半角英数字記号４文字以上で入力してください",
          "Password must be 4 or more alphanumeric/symbol characters.",
          "密码须为4个以上的半角字母、数字或符号",
          "비밀번호는 반각 영숫자·기호 4자 이상이어야 합니다"}},
        {Msg::EmailInvalid,
         {"メールアドレスの形式が正しくありません", "The email address is not valid.",
          "邮箱地址格式不正确", "이메일 주소 형식이 올바르지 않습니다"}},
        {Msg::RealNameInvalid,
         {"氏名を正しく入力してください", "Please enter your full name.", "请正确填写姓名",
          "이름을 올바르게 입력하세요"}},
        {Msg::RatingInvalid,
         {"棋力の値が正しくありません", "The rank is not valid.", "棋力数值不正确",
          "기력 값이 올바르지 않습니다"}},
        {Msg::LanguageInvalid,
         {"言語の指定が正しくありません", "The language is not valid.", "语言设置不正确",
          "언어 지정이 올바르지 않습니다"}},
        {Msg::UnknownHandle,
         {"ハンドルネームが見つかりません", "Handle name not found.", "找不到该用户名",
          "핸들 네임을 찾을 수 없습니다"}},
        {Msg::NoEmail,
         {"このアカウントにはメールアドレスが登録されていません",
          "No email address is registered for this account.", "该账户未登记邮箱地址",
          "이 계정에는 이메일 주소가 등록되어 있지 않습니다"}},
        {Msg::MailFailed,
         {"メールを送信できませんでした", "The email could not be sent.", "邮件发送失败",
          "이메일을 보낼 수 없습니다"}},
        {Msg::CodeSent,
         {"メールを送信しました", "The email has been sent.", "邮件已发送", "이메일을 보냈습니다"}},
        {Msg::OtpWrong,
         {"ワンタイムパスワードが正しくありません", "The one-time password is incorrect.",
          "一次性密码不正确", "일회용 비밀번호가 올바르지 않습니다"}},
        {Msg::ConfirmCodeWrong,
         {"確認コードが正しくありません", "The confirmation code is incorrect.", "确认码不正确",
          "확인 코드가 올바르지 않습니다"}},
        {Msg::CodeExpired,
         {"コードの有効期限が切れています。もう一度送信してください",
          "The code has expired. Please request a new one.", "验证码已过期，请重新发送",
          "코드가 만료되었습니다. 다시 요청하세요"}},
        {Msg::CodeTriesUsed,
         {"入力回数の上限に達しました。もう一度コードを送信してください",
          "Too many attempts. Please request a new code.", "输入次数已达上限，请重新发送验证码",
          "입력 횟수를 초과했습니다. 코드를 다시 요청하세요"}},
        {Msg::ResetCodesUsedUp,
         {"このアカウントには今日多くのコードが送られました。最後に届いたメールの回復キーをワンタイ"
          "ムパスワードの欄に入力してください",
          "Too many codes were sent for this account today. Enter the recovery key from the "
          "latest mail in the one-time password field.",
          "今天为该账户发送的验证码过多。请在一次性密码栏中输入最近一封邮件中的恢复密钥",
          "오늘 이 계정으로 코드가 너무 많이 전송되었습니다. 가장 최근 메일의 복구 키를 일회용 "
          "비밀번호 칸에 입력하세요"}},
        {Msg::PasswordChanged,
         {"パスワードを更新しました", "Your password has been changed.", "密码已更新",
          "비밀번호를 변경했습니다"}},
        {Msg::EmailChanged,
         {"メールアドレスを更新しました", "Your email address has been changed.", "邮箱地址已更新",
          "이메일 주소를 변경했습니다"}},
        {Msg::AuthFailed,
         {"認証に失敗しました。もう一度ログインしてください",
          "Authentication failed. Please log in again.", "认证失败，请重新登录",
          "인증에 실패했습니다. 다시 로그인하세요"}},
        {Msg::RatingRefused,
         {"レーティングの更新を受け付けられません", "The rating update was refused.",
          "无法接受该等级分更新", "레이팅 갱신을 받아들일 수 없습니다"}},
        {Msg::RecordNotFound,
         {"棋譜が見つかりません", "No record found.", "找不到棋谱", "기보를 찾을 수 없습니다"}},
        {Msg::SettingsTooLarge,
         {"設定の数または大きさが上限を超えています", "Too many or too large settings.",
          "设置的数量或大小超出上限", "설정의 수 또는 크기가 한도를 넘었습니다"}},
        {Msg::Registered,
         {"アカウントを作成しました", "Your account has been created.", "账户已创建",
          "계정을 만들었습니다"}},
        {Msg::ServerError,
         {"サーバーでエラーが発生しました", "A server error occurred.", "服务器发生错误",
          "서버에서 오류가 발생했습니다"}},
    };
    // The map lives until the program ends, so the reference stays valid after the return.
    return texts;
}

}  // namespace

std::string message(Msg msg, const std::string& language) {
    // at() throws std::out_of_range for a code that has no row, so a new Msg value needs its row
    // in table() before it is used.
    const auto& texts = table().at(msg);
    std::size_t index = 0;
    // The match is exact: "en" moves to column 1, while "EN", "en-US", "ja" and an empty string
    // all leave the index at 0, the Japanese text.
    if (language == "en") index = 1;
    if (language == "zh") index = 2;
    if (language == "ko") index = 3;
    // The returned string is a copy of the literal. Building it from a null pointer would be
    // undefined behaviour, which is why each row needs all four texts.
    return texts[index];
}

}  // namespace jorvo::server
