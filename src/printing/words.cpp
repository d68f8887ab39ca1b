/*
 * Turns the print server's reason keywords, IPP status codes and connection errors into the
 * Chinese sentences a clerk reads. told() picks a sentence by the kind of a Reply and passes a job
 * that failed or waits on to job_told(); both fill the brackets in the sentence with causes worded
 * by reason(), status(), connection() and own_words(). An empty string means "nothing to say" all
 * the way through, and said() drops such strings together with the brackets, so callers join the
 * pieces without testing them. ended_told() does the same for a print whose outcome comes as a
 * stored word instead of a Reply. The functions share constant texts and keep no state, so they
 * need no order of calls.
 */
#include "printing/words.h"

#include <cups/ipp.h>

#include <cerrno>
#include <iterator>

namespace printing::words {

namespace {

// One row of the table that reason() searches from the top. The keyword must stand without a
// severity ending, because reason() cuts that off before it compares: a row "media-jam-error"
// would not match the keyword "media-jam-error". Of two rows with the same keyword the first wins.
// The words are read as UTF-8.
struct Word {
    const char *keyword;
    const char *said; // "" for a keyword that says nothing to the clerk
};

// printer-state-reasons (RFC 8011, PWG 5100.9, the print server's own) and
// job-state-reasons, without their -error, -warning and -report endings.
constexpr Word kReasons[] = {
    {"none", ""},
    {"other", "打印机报告了其他故障"},
    {"media-needed", "需要装纸"},
    {"media-empty", "纸用完了"},
    {"media-low", "纸快用完了"},
    {"media-jam", "卡纸"},
    {"media-misfeed", "进纸出错"},
    {"moving-to-paused", "打印机正在暂停"},
    {"paused", "打印机已停止"},
    {"shutdown", "打印机已关机"},
    {"connecting-to-device", "正在连接打印机"},
    {"timed-out", "打印机没有响应"},
    {"stopping", "打印机正在停止"},
    {"stopped-partly", "打印机部分功能已停止"},
    {"toner-low", "墨粉快用完了"},
    {"toner-empty", "墨粉用完了"},
    {"marker-supply-low", "墨粉或墨水快用完了"},
    {"marker-supply-empty", "墨粉或墨水用完了"},
    {"marker-waste-almost-full", "废粉盒快满了"},
    {"marker-waste-full", "废粉盒已满"},
    {"spool-area-full", "打印服务的存放空间已满"},
    {"cover-open", "打印机的盖子开着"},
    {"door-open", "打印机的门开着"},
    {"interlock-open", "打印机的护盖开着"},
    {"input-tray-missing", "纸盒没有装好"},
    {"output-tray-missing", "出纸盒没有装好"},
    {"output-area-almost-full", "出纸盒快满了"},
    {"output-area-full", "出纸盒已满"},
    {"fuser-over-temp", "定影器过热"},
    {"fuser-under-temp", "定影器温度不够"},
    {"opc-near-eol", "感光鼓快到寿命了"},
    {"opc-life-over", "感光鼓已到寿命"},
    {"developer-low", "显影剂快用完了"},
    {"developer-empty", "显影剂用完了"},
    {"interpreter-resource-unavailable", "打印机缺少处理这份文件所需的资源"},
    {"offline", "打印机脱机"},
    {"printer-nms-fault", "打印机报告了故障"},
    {"deactivated", "打印机已停用"},
    {"hold-new-jobs", "打印机暂缓新的任务"},
    {"cups-missing-filter", "打印服务缺少这台打印机的驱动程序"},
    {"cups-insecure-filter", "打印服务拒绝了这台打印机不安全的驱动程序"},
    {"cups-waiting-for-job-completed", ""},
    {"cups-remote-pending", ""},
    {"cups-remote-pending-held", "远程打印机暂缓了任务"},
    {"cups-remote-processing", ""},
    {"cups-remote-stopped", "远程打印机已停止"},
    {"cups-remote-canceled", "远程打印机取消了任务"},
    {"cups-remote-aborted", "远程打印机中止了任务"},
    {"cups-remote-completed", ""},
    {"cups-held-for-authentication", "打印服务要求登录后才打印"},
    // job-state-reasons
    {"job-incoming", ""},
    {"job-data-insufficient", "打印内容没有送全"},
    {"document-access-error", "打印服务读不到打印内容"},
    {"submission-interrupted", "送往打印服务时中断了"},
    {"job-outgoing", ""},
    {"job-hold-until-specified", "任务被设为暂缓打印"},
    {"resources-are-not-ready", "打印机还没有准备好"},
    {"printer-stopped", "打印机已停止"},
    {"job-interpreting", ""},
    {"job-queued", ""},
    {"job-transforming", ""},
    {"job-queued-for-marker", ""},
    {"job-printing", ""},
    {"job-canceled-by-user", "任务被取消"},
    {"job-canceled-by-operator", "任务被管理员取消"},
    {"job-canceled-at-device", "任务在打印机上被取消"},
    {"aborted-by-system", "任务被打印服务中止"},
    {"unsupported-compression", "打印服务不支持这种压缩"},
    {"compression-error", "打印内容解压出错"},
    {"unsupported-document-format", "打印机不支持这种文件"},
    {"document-format-error", "打印内容格式有错"},
    {"document-unprintable", "这份内容无法打印"},
    {"document-password", "打印内容要求密码"},
    {"document-permission", "没有打印这份内容的权限"},
    {"document-security", "打印内容的安全设置不允许打印"},
    {"processing-to-stop-point", ""},
    {"service-off-line", "打印服务已脱机"},
    {"job-completed-successfully", ""},
    {"job-completed-with-warnings", "打印完成但有警告"},
    {"job-completed-with-errors", "打印完成但有错误"},
    {"job-restartable", ""},
    {"queued-in-device", ""},
    {"job-fetchable", ""},
    {"job-password-wait", "任务在等待输入密码"},
    {"job-printed-successfully", ""},
    {"job-printed-with-errors", "打印出错"},
    {"job-suspended", "任务被暂停"},
    {"job-suspended-by-operator", "任务被管理员暂停"},
    {"job-suspended-by-system", "任务被打印服务暂停"},
    {"job-suspended-by-user", "任务被暂停"},
    {"job-release-wait", "任务在等待放行"},
    {"account-info-needed", "打印服务要求记账信息"},
    {"account-closed", "打印账户已关闭"},
    {"account-limit-reached", "打印账户已达到限额"},
    {"account-authorization-failed", "打印账户验证失败"},
};

} // namespace

// Cuts one severity ending off the keyword and looks up the rest, so "media-empty-warning" and
// "media-empty" both give "纸用完了". A keyword the table lacks gets a general text from its ending,
// and one without a telling ending gives an empty string, which callers take as nothing to report.
QString reason(const QString &keyword)
{
    QString key = keyword.trimmed();
    // The endings exclude one another, so the loop stops at the first that fits. "media-jam-error"
    // has 15 characters and loses 6, which leaves "media-jam".
    for (const char *ending : {"-error", "-warning", "-report"})
        if (key.endsWith(QLatin1String(ending))) {
            key.chop(qsizetype(qstrlen(ending)));
            break;
        }
    // A row with empty words ends the search too. That keeps a keyword known to be harmless from
    // reaching the general texts below, whatever its ending.
    for (const Word &w : kReasons)
        if (key == QLatin1String(w.keyword))
            return QString::fromUtf8(w.said);
    // A keyword of the printer's maker: its ending says how bad it is.
    if (keyword.endsWith(QLatin1String("-error")))
        return QStringLiteral("打印机报告了故障");
    if (keyword.endsWith(QLatin1String("-warning")))
        return QStringLiteral("打印机报告了警告");
    // An unknown keyword ending in -report, or in none of the three, stays unsaid, so the clerk is
    // not shown a raw English keyword.
    return {};
}

// Different keywords can share one text, so repeats are dropped by their words and not by keyword:
// "paused", "printer-stopped" and "media-jam" give "打印机已停止、卡纸". The order of the server's list is
// kept, and a list with nothing to say gives an empty string.
QString reasons(const QStringList &keywords)
{
    QStringList said;
    for (const QString &k : keywords) {
        const QString s = reason(k);
        if (!s.isEmpty() && !said.contains(s))
            said << s;
    }
    return said.join(QStringLiteral("、"));
}

// Several codes share one sentence wherever the clerk would be told the same thing. A code without
// a case leaves the switch and is sorted below into success, which says nothing, or an error shown
// by its number.
QString status(int ippStatus)
{
    switch (ipp_status_t(ippStatus)) {
    case IPP_STATUS_ERROR_BAD_REQUEST:
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_URI_SCHEME:
    case IPP_STATUS_ERROR_CHARSET:
    case IPP_STATUS_ERROR_CONFLICTING:
    case IPP_STATUS_ERROR_REQUEST_VALUE:
    case IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED:
        return QStringLiteral("打印服务不接受这个程序的请求");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return QStringLiteral("打印服务不允许这台电脑或这个用户打印");
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return QStringLiteral("打印服务要求登录后才打印");
    case IPP_STATUS_ERROR_NOT_POSSIBLE:
        return QStringLiteral("打印服务现在不能做这件事");
    case IPP_STATUS_ERROR_TIMEOUT:
        return QStringLiteral("打印服务等打印内容超时了");
    case IPP_STATUS_ERROR_NOT_FOUND:
    case IPP_STATUS_ERROR_GONE:
        return QStringLiteral("打印服务里没有这台打印机");
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
        return QStringLiteral("打印内容太大，打印服务不收");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_ERROR:
    case IPP_STATUS_ERROR_DOCUMENT_UNPRINTABLE:
    case IPP_STATUS_ERROR_COMPRESSION_NOT_SUPPORTED:
    case IPP_STATUS_ERROR_COMPRESSION_ERROR:
        return QStringLiteral("打印机不能打印这种文件");
    case IPP_STATUS_ERROR_DOCUMENT_ACCESS:
    case IPP_STATUS_ERROR_DOCUMENT_PASSWORD:
    case IPP_STATUS_ERROR_DOCUMENT_PERMISSION:
    case IPP_STATUS_ERROR_DOCUMENT_SECURITY:
        return QStringLiteral("打印服务读不了打印内容");
    case IPP_STATUS_ERROR_ACCOUNT_INFO_NEEDED:
    case IPP_STATUS_ERROR_ACCOUNT_CLOSED:
    case IPP_STATUS_ERROR_ACCOUNT_LIMIT_REACHED:
    case IPP_STATUS_ERROR_ACCOUNT_AUTHORIZATION_FAILED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_INFO_NEEDED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_CLOSED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_LIMIT_REACHED:
    case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED:
        return QStringLiteral("打印账户不能打印");
    case IPP_STATUS_ERROR_INTERNAL:
        return QStringLiteral("打印服务内部出错");
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_TEMPORARY:
        return QStringLiteral("打印服务暂时不能工作");
    case IPP_STATUS_ERROR_DEVICE:
        return QStringLiteral("打印机设备出错");
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
    case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        return QStringLiteral("打印机不接受任务");
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
        return QStringLiteral("打印服务正忙");
    case IPP_STATUS_ERROR_JOB_CANCELED:
        return QStringLiteral("任务已被取消");
    case IPP_STATUS_ERROR_CUPS_PKI:
    case IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED:
        return QStringLiteral("打印服务要求加密连接");
    default:
        break;
    }
    // The success codes are the lowest ones, so a single comparison covers them. It also covers 0,
    // the value a Reply starts with, so a refusal without a status gets no cause in brackets.
    if (ippStatus <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return {};
    // The code is shown as four hexadecimal digits, the way IPP writes them: 1043 becomes 0413.
    return QStringLiteral("打印服务出错（代码%1）").arg(ippStatus, 4, 16, QLatin1Char('0'));
}

// Takes an errno value. For 0 and for errors without a case it returns an empty string, and the
// sentence in told() then goes without a cause instead of showing a number.
QString connection(int error)
{
    switch (error) {
    case 0:
        return {};
    // The computer answers, the service on it does not: libcups reports a
    // refused connection as a host that is down.
    case ECONNREFUSED:
    case EHOSTDOWN:
    // A server reached through a socket file gives this error when the file does not exist.
    case ENOENT:
        return QStringLiteral("打印服务没有运行");
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
        return QStringLiteral("网络不通，找不到打印服务所在的电脑");
    case ETIMEDOUT:
        return QStringLiteral("打印服务所在的电脑没有响应");
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
        return QStringLiteral("连接被打印服务断开了");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有连接打印服务的权限");
    // What listens there speaks TLS only (a plain question gets no answer).
    case EPROTO:
        return QStringLiteral("那里只接受加密的连接");
    case EADDRNOTAVAIL:
        return QStringLiteral("打印服务的地址找不到");
    default:
        return {};
    }
}

// Returns the whole message as soon as it holds one character from U+4E00 to U+9FFF, Latin text
// around it included: "Tray 2 缺纸" is kept and "Ready to print" gives an empty string. Chinese
// punctuation lies outside that range and does not count.
QString own_words(const QString &message)
{
    for (const QChar ch : message)
        if (ch.unicode() >= 0x4e00 && ch.unicode() <= 0x9fff)
            return message.trimmed();
    return {};
}

namespace {

// The texts the clerk reads: what happened, the printer and why (in the
// program's words, an administrator's own Chinese words beside them), what
// to do.
QString said(const QStringList &words)
{
    // Empty words are skipped and repeats dropped, so "卡纸", "" and "卡纸" come out as "（卡纸）". If
    // nothing is left the brackets go too, and the sentence still reads well without them.
    QStringList kept;
    for (const QString &w : words)
        if (!w.isEmpty() && !kept.contains(w))
            kept << w;
    return kept.isEmpty() ? QString() : QStringLiteral("（%1）").arg(kept.join(QStringLiteral("，")));
}

// The print server's address, in brackets, where it is known.
QString where(const QString &server)
{
    if (server.isEmpty())
        return {};
    // A server on a socket of this computer is this computer's own.
    return QStringLiteral("（%1）").arg(server.startsWith(QLatin1Char('/')) ? QStringLiteral("本机") : server);
}

// This one carries its own full stop, so it has to close a sentence; the next has none, and the
// texts that use it add the stop themselves.
const QString kNothingPrinted = QStringLiteral("这次没有打印。");
const QString kChooseAnother = QStringLiteral("或在“打印机设置”中另选一台打印机");

// Why a job ended or waits, or a printer stands, from its reasons and an
// administrator's own words, the word the text itself says left out.
QString why(const QStringList &reasons, const QString &message, const QString &saidAlready = {})
{
    QStringList words;
    for (const QString &k : reasons) {
        const QString w = reason(k);
        // Empty words are dropped here as well when nothing was said already, since Qt counts a
        // null and an empty string as equal. For a paused printer with a paper jam, told() passes
        // "打印机已停止", so the brackets hold just "卡纸".
        if (w != saidAlready)
            words << w;
    }
    words << own_words(message);
    return said(words);
}
QString job_why(const JobState &job, const QString &saidAlready = {})
{
    return why(job.reasons, job.message, saidAlready);
}
QString queue_why(const Queue &q, const QString &saidAlready = {})
{
    return why(q.reasons, q.message, saidAlready);
}

} // namespace

QString nothing_printed()
{
    return kNothingPrinted;
}

QString still_printing(const QString &queue)
{
    return QStringLiteral("打印任务已送到打印机“%1”，打印机还在打印，没有等到打印完。").arg(queue);
}

// The order of the tests decides the text: a job that ended comes first, then a stopped printer,
// then a job that was tried, and what remains is told as held. That last text does not look at the
// job's state, so a caller should bring a job that has failed or is really kept waiting.
QString job_told(const Reply &r)
{
    const QString &queue = r.queue.name;
    const JobState &job = r.job;
    if (r.kind == Reply::JobFailed) {
        // Cancelled once its printer had begun on it, a part may be on paper.
        if (job.state == IPP_JSTATE_CANCELED && job.tried)
            return QStringLiteral("打印机“%1”上的这次打印已被取消%2，但打印机已经开始打印，可能打印出了一部分。\n"
                                  "请先到打印机看过，再决定是否重新打印，以免打印两份。")
                .arg(queue, job_why(job));
        // Both values go into one arg() call, which fills the places in a single pass. With two
        // calls in a row, a printer name or message containing "%2" would be filled in as if it
        // were a place of the text.
        if (job.state == IPP_JSTATE_CANCELED)
            return QStringLiteral("打印机“%1”上的这次打印已被取消%2，没有打印出来。").arg(queue, job_why(job));
        return QStringLiteral("打印机“%1”没有打印出这次的内容%2，打印服务已中止这个任务。\n请让管理员检查这台打印机后再打印。")
            .arg(queue, job_why(job));
    }
    const QString stopped = QStringLiteral("打印机已停止");
    const bool printerStopped = job.reasons.contains(QLatin1String("printer-stopped"))
                                || job.reasons.contains(QLatin1String("paused")) || job.state == IPP_JSTATE_STOPPED;
    // A held job passes by even if its printer is stopped, since restarting the printer would not
    // release it. Untried, with the reasons "job-hold-until-specified" and "paused", it reaches
    // the last text, where the hold is left out of the brackets and "打印机已停止" stays.
    if (printerStopped && job.state != IPP_JSTATE_HELD)
        return QStringLiteral("打印任务已送到打印机“%1”，但这台打印机已停止%2，任务在队列中等待，还没有打印。\n"
                              "请让管理员恢复这台打印机。")
            .arg(queue, job_why(job, stopped));
    if (job.tried)
        return QStringLiteral("打印任务已送到打印机“%1”，但没能打印出来%2，任务在队列中等待打印服务重试，还没有打印。\n"
                              "请让管理员检查这台打印机。")
            .arg(queue, job_why(job));
    return QStringLiteral("打印任务已送到打印机“%1”，但被暂缓打印%2，任务在队列中等待，还没有打印。\n"
                          "请让管理员放行这个任务。")
        .arg(queue, job_why(job, QStringLiteral("任务被设为暂缓打印")));
}

// An empty result means there is no text for this kind here. The switch has no default, so a
// compiler can warn about a kind without a case; such a kind would end up in the text for Failed
// at the bottom.
QString told(const Reply &r)
{
    const QString &queue = r.queue.name;
    // The printer the server's trouble keeps the print from, where it is known.
    const QString unusable = queue.isEmpty() ? QString() : QStringLiteral("用不了打印机“%1”，").arg(queue);
    switch (r.kind) {
    case Reply::Ok:
    case Reply::Stopped:
    case Reply::NoPrinters:
        return {};
    case Reply::NoAnswer:
        return QStringLiteral("打印服务%1没有回答，%2%3\n请让管理员检查打印服务后再打印。")
            .arg(where(r.server), unusable, kNothingPrinted);
    case Reply::NoDocument:
    // These two must not say that nothing was printed: the document may have reached the printer,
    // and a clerk who prints again at once could get two copies.
    case Reply::Uncertain: {
        const QString goesOn = r.followGoesOn ? QStringLiteral("程序会继续查看这次打印，有了结果再告诉你。") : QString();
        // Once the server has lost the job, looking there again cannot settle it, so the text says
        // the record is gone. The promise to keep watching is still added where the job is being
        // followed.
        if (r.job.gone)
            return gone_told(queue) + goesOn;
        return QStringLiteral("打印服务%1没有及时回答：这次可能已经打印，也可能没有打印。\n"
                              "请先到打印机“%2”看是否已经打印出来，再决定是否重新打印，以免打印两份。%3")
            .arg(where(r.server), queue, goesOn);
    }
    case Reply::Broken:
        // For ECONNRESET, no known server address and a queue "前台" this gives
        // "无法和打印服务通信（连接被打印服务断开了），用不了打印机“前台”，这次没有打印。" and then the advice.
        return QStringLiteral("无法和打印服务%1通信%2，%3%4\n请让管理员检查打印服务后再打印。")
            .arg(where(r.server), said({connection(r.connectError)}), unusable, kNothingPrinted);
    case Reply::Unreachable:
        return QStringLiteral("连接不上打印服务%1%2，%3%4\n请让管理员启动打印服务后再打印。")
            .arg(where(r.server), said({connection(r.connectError)}), unusable, kNothingPrinted);
    case Reply::NotPrintService:
        return QStringLiteral("设置的打印服务地址%1不是打印服务，%2%3\n请让管理员检查打印服务的地址后再打印。")
            .arg(where(r.server), unusable, kNothingPrinted);
    case Reply::NotAccepting:
        return QStringLiteral("打印机“%1”现在拒绝接受打印任务%2，%3\n请让管理员让它重新接受任务，%4。")
            .arg(queue, queue_why(r.queue), kNothingPrinted, kChooseAnother);
    case Reply::Paused:
        return QStringLiteral("打印机“%1”已停止%2，%3\n请让管理员恢复这台打印机后再打印，%4。")
            .arg(queue, queue_why(r.queue, QStringLiteral("打印机已停止")), kNothingPrinted, kChooseAnother);
    case Reply::Missing: {
        QString text = QStringLiteral("打印机“%1”已不存在，%2\n请在“打印机设置”中另选一台打印机").arg(queue, kNothingPrinted);
        if (!r.names.isEmpty())
            text += QStringLiteral("（现有：%1）").arg(r.names.join(QStringLiteral("、")));
        // The full stop comes last because the list of printers, if there is one, belongs inside
        // the sentence.
        return text + QStringLiteral("。");
    }
    case Reply::JobFailed:
    case Reply::Waiting:
        return job_told(r);
    case Reply::Failed:
        break;
    }
    // From here on this name hides the function why().
    const QString why = said({status(r.status)});
    // Without a printer's name the trouble is laid to the print service; with one, the text says
    // that this printer did not take the print.
    if (queue.isEmpty())
        return QStringLiteral("打印服务%1出错%2，%3").arg(where(r.server), why, kNothingPrinted);
    return QStringLiteral("打印机“%1”没有接受这次打印%2，%3").arg(queue, why, kNothingPrinted);
}

QString printed_later(const QString &queue)
{
    return QStringLiteral("这次已经在打印机“%1”上打印出来了，不要重新打印。").arg(queue);
}

// Serves both a job the server has forgotten and an outcome word that ended_told() does not know,
// so it claims neither success nor failure.
QString gone_told(const QString &queue)
{
    return QStringLiteral("打印服务已经没有这次打印的记录，不知道是否打印出来了。\n"
                          "请先到打印机“%1”看是否已经打印出来，再决定是否重新打印，以免打印两份。")
        .arg(queue);
}

// The words are compared exactly, so they must stay the same as those the callers pass. One that
// is empty or unknown gets the cautious text at the end, which sends the clerk to the printer
// before printing again.
QString ended_told(const QString &ended, const QString &queue, const QString &notMarked)
{
    if (ended == QLatin1String("nodocument"))
        return QStringLiteral("程序结束时这次打印还没有送到打印机“%1”，没有打印出来，可以重新打印。").arg(queue);
    if (ended == QLatin1String("cancelled"))
        return QStringLiteral("程序结束时取消了这次打印，打印机“%1”没有打印出来，可以重新打印。").arg(queue);
    if (ended == QLatin1String("cancelledstarted"))
        return QStringLiteral("程序结束时取消了这次打印，但打印机“%1”已经开始打印，可能打印出了一部分。\n"
                              "请先到打印机看过，再决定是否重新打印，以免打印两份。")
            .arg(queue);
    // The caller's note about what was left unmarked matters just when the print did come out, so
    // the other outcomes ignore it. It goes on a line of its own.
    if (ended == QLatin1String("printed"))
        return notMarked.isEmpty() ? printed_later(queue) : printed_later(queue) + QLatin1Char('\n') + notMarked;
    if (ended == QLatin1String("failed"))
        return QStringLiteral("打印机“%1”没有打印出这次的内容，打印服务已中止或取消了这个任务。\n"
                              "请让管理员检查这台打印机后再打印。")
            .arg(queue);
    return gone_told(queue);
}

} // namespace printing::words
