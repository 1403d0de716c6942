// Password reset and e-mail change: six-digit codes, mailed, stored as salted hashes, valid for
// ten minutes and for five tries. Reset guesses are counted per account across codes, so asking
// for a fresh code does not bring fresh guesses, and per address across accounts. Since anyone
// can spend an account's guesses, each reset mail also carries the account's recovery key, which
// works in place of the code whatever was spent. An e-mail change is asked for with the password
// and its code goes to the address that was asked for: a stranger's guess could only confirm
// the owner's own change, so its guesses are limited per code alone and the owner's next request
// always brings a fresh code.

#include "accounts/account_rules.h"
#include "accounts/account_service.h"
#include "accounts/crypto.h"
#include "accounts/recovery_key.h"
#include "logs/server_log.h"

namespace jorvo::server {

namespace {

// The channel is made on the first call and kept for the life of the process; returning a
// reference lets callers share that one.
auto& log() {
    static auto channel = server_channel("server.accounts");
    return channel;
}

// Builds the mail in the user's stored language; a value other than en, zh or ko gets the Japanese
// text. An empty key leaves out the recovery paragraph, which is how e-mail confirmations and
// servers without a recovery secret are served.
MailMessage code_mail(const UserRecord& user, CodePurpose purpose, const std::string& to,
                      const std::string& code, const std::string& key) {
    const bool reset = purpose == CodePurpose::PasswordReset;
    MailMessage mail;
    mail.to = to;
    if (user.language == "en") {
        mail.subject =
            reset ? "Jorvo GO: your one-time password" : "Jorvo GO: confirm your email address";
        // The 10 minutes are written out in each of the four languages, so a change of
        // kCodeLifetimeS (10 * 60 seconds) needs all four texts edited as well.
        mail.body = "Hello " + user.handle_name + ",\n\n" +
                    (reset ? "Your one-time password is: " : "Your confirmation code is: ") + code +
                    "\n\nIt is valid for 10 minutes. If you did not ask for it, you can "
                    "ignore this message.\n";
        if (!key.empty()) {
            mail.body +=
                "\nIf codes stop working because someone else keeps asking for them, "
                "enter this recovery key in the one-time password field instead. It "
                "works until the end of tomorrow (UTC) and until your password "
                "changes:\n\n    " +
                key + "\n";
        }
    } else if (user.language == "zh") {
        mail.subject = reset ? "瑞盤 Jorvo GO 一次性密码" : "瑞盤 Jorvo GO 邮箱确认码";
        mail.body = user.handle_name + " 您好，\n\n" + (reset ? "一次性密码：" : "确认码：") +
                    code + "\n\n有效期为10分钟。如果不是您本人的操作，请忽略此邮件。\n";
        if (!key.empty()) {
            mail.body +=
                "\n如果因他人反复请求验证码而无法使用，请在一次性密码栏中改为输入此恢复密钥。"
                "有效期至明天结束（UTC），密码更改后失效：\n\n    " +
                key + "\n";
        }
    } else if (user.language == "ko") {
        mail.subject = reset ? "瑞盤 Jorvo GO 일회용 비밀번호" : "瑞盤 Jorvo GO 이메일 확인 코드";
        mail.body = user.handle_name + " 님,\n\n" + (reset ? "일회용 비밀번호: " : "확인 코드: ") +
                    code +
                    "\n\n유효 시간은 10분입니다. 요청하지 않으셨다면 이 메일을 무시하세요.\n";
        if (!key.empty()) {
            mail.body +=
                "\n다른 사람이 코드를 반복해서 요청하여 코드를 쓸 수 없으면 일회용 비밀번호 "
                "칸에 대신 이 복구 키를 입력하세요. 내일이 끝날 때(UTC)까지, 비밀번호를 "
                "바꾸기 전까지 유효합니다:\n\n    " +
                key + "\n";
        }
    } else {
        mail.subject =
            reset ? "瑞盤 Jorvo GO ワンタイムパスワード" : "瑞盤 Jorvo GO メールアドレス確認コード";
        mail.body =
            user.handle_name + " 様\n\n" + (reset ? "ワンタイムパスワード: " : "確認コード: ") +
            code +
            "\n\n有効期限は10分です。お心当たりのない場合は、このメールを破棄してください。\n";
        if (!key.empty()) {
            mail.body +=
                "\n他の人がコードを何度も要求してコードが使えないときは、ワンタイムパスワードの"
                "欄に代わりにこの回復キーを入力してください。明日の終わり（UTC）まで、"
                "パスワードを変更するまで有効です:\n\n    " +
                key + "\n";
        }
    }
    return mail;
}

// Exactly kCodeDigits ASCII digits. The code stays text throughout, so leading zeros count:
// "012345" passes, while "12345" and "12 456" do not.
bool is_code_shape(const std::string& code) {
    if (code.size() != static_cast<std::size_t>(kCodeDigits)) return false;
    for (char c : code) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

// Makes a code, stores its hash and then mails the code itself. Storing comes first because the
// store also decides whether the day's allowance permits another code, and because a mailed code
// must already be known when the user types it. The payload is handed back by check_code once the
// code is proven.
Outcome AccountService::send_code(const UserRecord& user, CodePurpose purpose,
                                  const std::string& address, const std::string& payload) {
    const auto code = random_digits(kCodeDigits);
    OneTimeCode stored;
    stored.user_id = user.id;
    stored.purpose = purpose;
    // A fresh salt per code: there are only a million six-digit codes, so one table of unsalted
    // hashes would reveal them all. The salt is stored beside the hash because check_code needs it
    // to repeat the calculation.
    stored.salt = random_hex(16);
    stored.code_hash = sha256_hex(code, stored.salt);
    stored.payload = payload;
    stored.expires_at = now() + kCodeLifetimeS;
    stored.tries_left = kCodeTries;
    const auto limits = deps_.config().limits;
    const bool reset = purpose == CodePurpose::PasswordReset;
    // The window is one day in seconds. For an e-mail change the guess limit equals what the codes
    // themselves allow: with 10 codes a day it is 10 * 5 = 50, so it adds no limit of its own. A
    // reset has its own configured number, which can run out while codes are still left.
    const CodeAllowance allowance{24 * 3600, limits.codes_per_account_per_day,
                                  reset ? limits.code_tries_per_account_per_day
                                        : limits.codes_per_account_per_day * kCodeTries};
    // Stays empty for e-mail changes and when no secret source was supplied. Calling an unset
    // std::function would throw, hence the test before the call.
    const auto secret = reset && deps_.recovery_secret ? deps_.recovery_secret() : std::string();
    switch (deps_.storage.store_code(stored, allowance, now())) {
        case StoreCodeResult::Failed:
            return Outcome::failed();
        case StoreCodeResult::TooMany:
            log()->warn("{} code for {} refused: the day's codes or guesses are used up",
                        to_text(purpose), user.handle_name);
            // Every code of the day went out with the key, so the owner's mailbox holds one.
            return Outcome::refused(message(
                secret.empty() ? Msg::TooManyRequests : Msg::ResetCodesUsedUp, user.language));
        case StoreCodeResult::Stored:
            break;
    }
    // Derived from the user record and the current time rather than stored, so there is no key to
    // clean up. It is made after the switch because a refused request sends no mail.
    const auto key = recovery_key(secret, user, now());
    if (!deps_.mailer.send(code_mail(user, purpose, address, code, key))) {
        // Retired, not deleted: a mail that fails must not open a fresh window of guesses.
        deps_.storage.retire_code(user.id, purpose);
        return Outcome::refused(message(Msg::MailFailed, user.language));
    }
    log()->info("{} code for {} mailed", to_text(purpose), user.handle_name);
    return Outcome::done({}, message(Msg::CodeSent, user.language));
}

// Takes one try from the pending code, then compares. Both reset_password and confirm_email_change
// come through here and differ in the purpose and in the message for a wrong code. Done means that
// the code is used up and the caller must carry out the change now.
Outcome AccountService::check_code(const UserRecord& user, CodePurpose purpose,
                                   const std::string& code, Msg wrong_message) {
    // The try is taken before the code is looked at, so a caller cannot learn the result and avoid
    // the cost. Even input of the wrong shape uses one up.
    auto attempt = deps_.storage.take_code_attempt(user.id, purpose, now());
    switch (attempt.state) {
        case AttemptState::Failed:
            return Outcome::failed();
        case AttemptState::NoCode:
            // Having no pending code gets the same message as a wrong code.
            return Outcome::refused(message(wrong_message, user.language));
        case AttemptState::Expired:
            deps_.storage.retire_code(user.id, purpose);
            return Outcome::refused(message(Msg::CodeExpired, user.language));
        case AttemptState::Exhausted:
            return Outcome::refused(message(Msg::CodeTriesUsed, user.language));
        case AttemptState::Granted:
            break;
    }
    // The shape test spares the hash for input that cannot match. The hashes are compared in
    // constant time so that the duration does not tell how much of them agrees.
    if (!is_code_shape(code) ||
        !constant_time_equal(sha256_hex(code, attempt.code.salt), attempt.code.code_hash)) {
        log()->info("Wrong {} code for {} ({} tries left)", to_text(purpose), user.handle_name,
                    attempt.code.tries_left);
        // The count that came with this attempt already tells whether another one is possible. On
        // the last wrong guess the user is told that the tries are used up instead of being
        // invited to type again.
        if (attempt.code.tries_left <= 0) {
            return Outcome::refused(message(Msg::CodeTriesUsed, user.language));
        }
        return Outcome::refused(message(wrong_message, user.language));
    }
    // A code works once. It is removed before the caller acts on it, so if the change then fails
    // in storage the user has to ask for a new code.
    deps_.storage.delete_code(user.id, purpose);
    return Outcome::done({{"payload", attempt.code.payload}});
}

Outcome AccountService::request_password_reset(const std::string& handle,
                                               const std::string& address) {
    // No account is known yet, so there is no stored language to answer in and Japanese is the
    // default.
    if (!is_valid_handle(handle)) return Outcome::refused(message(Msg::UnknownHandle, "ja"));
    auto found = deps_.storage.find_user(handle);
    if (found.failed) return Outcome::failed();
    const auto lang = found.value ? found.value->language : std::string("ja");
    // This comes after the lookup so that the refusal can use the account's language, but before
    // the result is acted on: requests for unknown handles spend the address's allowance too,
    // which bounds how fast handles can be tried out.
    if (!admit("Password reset", deps_.config().limits.reset_requests_per_address_per_hour,
               address)) {
        return Outcome::refused(message(Msg::TooManyRequests, lang));
    }
    if (!found.value) return Outcome::refused(message(Msg::UnknownHandle, "ja"));
    if (found.value->email.empty()) {
        return Outcome::refused(message(Msg::NoEmail, found.value->language));
    }
    // A reset needs no payload, since the new password arrives together with the code in
    // reset_password. The mail goes to the stored address and never to one named in the request.
    return send_code(*found.value, CodePurpose::PasswordReset, found.value->email, {});
}

// Accepts either the mailed code or the recovery key in the same field and ends in set_password,
// which also revokes the logins. The address limit is applied before the two ways part, so it
// counts both.
Outcome AccountService::reset_password(const std::string& handle, const std::string& otp,
                                       const std::string& new_password,
                                       const std::string& address) {
    if (!is_valid_handle(handle)) return Outcome::refused(message(Msg::UnknownHandle, "ja"));
    auto found = deps_.storage.find_user(handle);
    if (found.failed) return Outcome::failed();
    const auto lang = found.value ? found.value->language : std::string("ja");
    // The kind "Code" is shared with confirm_email_change: checks of reset codes, recovery keys
    // and e-mail codes from one address draw on a single hourly count.
    if (!admit("Code", deps_.config().limits.code_checks_per_address_per_hour, address)) {
        return Outcome::refused(message(Msg::TooManyRequests, lang));
    }
    if (!found.value) return Outcome::refused(message(Msg::UnknownHandle, "ja"));
    const auto& user = *found.value;
    // Checked first so that a typing slip in the new password does not spend a try.
    if (!is_valid_password(new_password)) {
        return Outcome::refused(message(Msg::PasswordInvalid, user.language));
    }
    if (looks_like_recovery_key(otp)) {
        // A key cannot be guessed, so it spends none of the account's tries; the address's
        // allowance of checks above still bounds how often anyone may try.
        const auto secret = deps_.recovery_secret ? deps_.recovery_secret() : std::string();
        if (!is_recovery_key(secret, user, otp, now())) {
            log()->info("Wrong recovery key for {}", user.handle_name);
            return Outcome::refused(message(Msg::OtpWrong, user.language));
        }
        log()->info("Password of {} reset with its recovery key", user.handle_name);
        // The pending code, if any, dies with the old password; the day's count stays.
        deps_.storage.retire_code(user.id, CodePurpose::PasswordReset);
        return set_password(handle, new_password);
    }
    auto checked = check_code(user, CodePurpose::PasswordReset, otp, Msg::OtpWrong);
    // Refused and Failed pass through unchanged, so the user sees the exact reason from
    // check_code.
    if (checked.kind != Outcome::Kind::Done) return checked;
    return set_password(handle, new_password);
}

// Proves the password, then mails a code to the new address. The stored address stays as it is
// until confirm_email_change.
Outcome AccountService::request_email_change(const std::string& handle, const std::string& password,
                                             const std::string& new_email,
                                             const std::string& address) {
    if (!is_valid_handle(handle)) return Outcome::refused(message(Msg::LoginFailed, "ja"));
    // One reading serves both the throttle's question and the recorded failure, so the time spent
    // hashing does not shift the record.
    const auto steady_now = LoginThrottle::Clock::now();
    auto found = deps_.storage.find_user(handle);
    if (found.failed) return Outcome::failed();
    const auto lang = found.value ? found.value->language : std::string("ja");
    if (!admit("E-mail change", deps_.config().limits.email_changes_per_address_per_hour,
               address)) {
        return Outcome::refused(message(Msg::TooManyRequests, lang));
    }
    // The password check here is as good a guessing oracle as a login, so it is throttled alike.
    if (deps_.throttle.wait_seconds(handle, address, steady_now) > 0) {
        return Outcome::refused(message(Msg::LoginThrottled, lang));
    }
    if (!found.value || !password_matches(*found.value, password)) {
        // An unknown handle still costs a hash check; otherwise its quick answer would tell it
        // apart from an ordinary wrong password. The result is ignored, and the failure is
        // recorded in either case.
        if (!found.value) verify_password(decoy_password_hash(), password);
        deps_.throttle.record_failure(handle, address, steady_now);
        return Outcome::refused(message(Msg::LoginFailed, lang));
    }
    // The password was right, so the failures are settled here even if the new address turns out
    // to be malformed.
    deps_.throttle.record_success(handle, address);
    const auto email = trim_blanks(new_email);
    if (!is_valid_email(email)) return Outcome::refused(message(Msg::EmailInvalid, lang));
    // The address is passed twice: once as the destination and once as the payload. Confirmation
    // stores the payload, so the address that is set is the one that received the code.
    return send_code(*found.value, CodePurpose::EmailChange, email, email);
}

Outcome AccountService::confirm_email_change(const std::string& handle, const std::string& code,
                                             const std::string& address) {
    if (!is_valid_handle(handle)) return Outcome::refused(message(Msg::UnknownHandle, "ja"));
    auto found = deps_.storage.find_user(handle);
    if (found.failed) return Outcome::failed();
    const auto lang = found.value ? found.value->language : std::string("ja");
    if (!admit("Code", deps_.config().limits.code_checks_per_address_per_hour, address)) {
        return Outcome::refused(message(Msg::TooManyRequests, lang));
    }
    if (!found.value) return Outcome::refused(message(Msg::UnknownHandle, "ja"));
    const auto& user = *found.value;
    auto checked = check_code(user, CodePurpose::EmailChange, code, Msg::ConfirmCodeWrong);
    if (checked.kind != Outcome::Kind::Done) return checked;
    // Taken from the stored code and not from the confirming request, which therefore has no way
    // to name a different address.
    const auto email = checked.fields.value("payload", std::string());
    if (!deps_.storage.set_email(user.id, email)) return Outcome::failed();
    log()->info("E-mail address of {} changed", handle);
    return Outcome::done({}, message(Msg::EmailChanged, user.language));
}

}  // namespace jorvo::server
