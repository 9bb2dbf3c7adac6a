<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ChartView</name>
    <message>
        <source>尚无数据</source>
        <translation>No data yet</translation>
    </message>
</context>
<context>
    <name>FaultStrip</name>
    <message>
        <source>故障在记录中的位置：红色超时，橙色多余或丢弃的字节，黑色端口关闭或断开，紫色初始化被拒绝或校验和错误；点击跳到该处</source>
        <translation>Where the faults lie in the log: red timeout, orange stray or discarded bytes, black port closed or lost, purple initialization rejected or bad checksum; click to go there</translation>
    </message>
</context>
<context>
    <name>LogRecordModel</name>
    <message>
        <source>通讯记录文件 %1 在打开后被改变或截短：第 %2 行起的内容已无法读取，只显示索引中的信息。请重新打开此文件。</source>
        <translation>The communication log file %1 was changed or cut short after it was opened: from row %2 on its contents can no longer be read, only what the index holds is shown. Please open the file again.</translation>
    </message>
    <message>
        <source>（文件已改变，此行无法读取）</source>
        <translation>(file changed, this row cannot be read)</translation>
    </message>
</context>
<context>
    <name>LogViewWindow</name>
    <message>
        <source>超时</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>多余或丢弃的字节</source>
        <translation>Stray or discarded bytes</translation>
    </message>
    <message>
        <source>端口关闭或断开</source>
        <translation>Port closed or lost</translation>
    </message>
    <message>
        <source>初始化被拒绝或校验和错误</source>
        <translation>Init rejected or bad checksum</translation>
    </message>
    <message>
        <source>任何故障</source>
        <translation>Any fault</translation>
    </message>
    <message>
        <source>间隔超过</source>
        <translation>Gap over</translation>
    </message>
    <message>
        <source>响应超过</source>
        <translation>Response over</translation>
    </message>
    <message>
        <source>通讯记录文件</source>
        <translation>Communication Log File</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>把选中的行作为文本复制 Ctrl+C</source>
        <translation>Copy the selected rows as text Ctrl+C</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source> 查找字节：</source>
        <translation> Find bytes: </translation>
    </message>
    <message>
        <source>例如 A5 5A</source>
        <translation>e.g. A5 5A</translation>
    </message>
    <message>
        <source>跳转</source>
        <translation>Jump</translation>
    </message>
    <message>
        <source> 跳到：</source>
        <translation> Go to: </translation>
    </message>
    <message>
        <source>上一处</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>上一处 Shift+F8</source>
        <translation>Previous Shift+F8</translation>
    </message>
    <message>
        <source>下一处</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>下一处 F8</source>
        <translation>Next F8</translation>
    </message>
    <message>
        <source> 转到时间：</source>
        <translation> Go to time: </translation>
    </message>
    <message>
        <source>14:03:22 或 2024-05-01 14:03:22.123</source>
        <translation>14:03:22 or 2024-05-01 14:03:22.123</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>通讯记录文件 - %1</source>
        <translation>Communication Log File - %1</translation>
    </message>
    <message>
        <source>无法打开通讯记录文件 %1（%2）。</source>
        <translation>Cannot open the communication log file %1 (%2).</translation>
    </message>
    <message>
        <source>文件 %1 是空的，不是通讯记录。</source>
        <translation>The file %1 is empty; it is not a communication log.</translation>
    </message>
    <message>
        <source>正在读取 %1 …</source>
        <translation>Reading %1 …</translation>
    </message>
    <message>
        <source>文件在读取时变短了：打开时 %1 字节，只读到 %2 字节</source>
        <translation>The file got shorter while being read: %1 bytes when opened, only %2 bytes read</translation>
    </message>
    <message>
        <source>已取消读取：只显示文件前面的 %1 行。</source>
        <translation>Reading canceled: only the first %1 rows of the file are shown.</translation>
    </message>
    <message>
        <source>已读取 %1 行，%2 行有问题（见提示）。</source>
        <translation>Rows read: %1; with problems: %2 (see the message).</translation>
    </message>
    <message>
        <source>已读取 %1 行。</source>
        <translation>Rows read: %1.</translation>
    </message>
    <message>
        <source>……另有 %1 处问题。</source>
        <translation>... and %1 more.</translation>
    </message>
    <message>
        <source>文件 %1 不是通讯记录，没有可显示的行：
%2</source>
        <translation>The file %1 is not a communication log; there are no rows to show:
%2</translation>
    </message>
    <message>
        <source>文件 %1 不是通讯记录。</source>
        <translation>The file %1 is not a communication log.</translation>
    </message>
    <message>
        <source>通讯记录文件 %1 中有 %2 处问题；能读取的 %3 行都已显示。
%4</source>
        <translation>Problems in the communication log file %1: %2. All rows that can be read are shown: %3.
%4</translation>
    </message>
    <message>
        <source>显示 %1 行，共 %2 行</source>
        <translation>Rows shown: %1 of %2</translation>
    </message>
    <message>
        <source>后面没有%1。</source>
        <translation>Nothing further on: %1.</translation>
    </message>
    <message>
        <source>前面没有%1。</source>
        <translation>Nothing earlier: %1.</translation>
    </message>
    <message>
        <source>第 %1 行：%2。</source>
        <translation>Row %1: %2.</translation>
    </message>
    <message>
        <source>记录中没有行。</source>
        <translation>The log has no rows.</translation>
    </message>
    <message>
        <source>时间无效：请输入 14:03:22、14:03:22.5 或 2024-05-01 14:03:22.123。</source>
        <translation>Invalid time: enter 14:03:22, 14:03:22.5 or 2024-05-01 14:03:22.123.</translation>
    </message>
    <message>
        <source>记录在 %1 之前已结束。</source>
        <translation>The log ends before %1.</translation>
    </message>
    <message>
        <source>%1 之后没有显示的行。</source>
        <translation>No row shown at or after %1.</translation>
    </message>
    <message>
        <source>第 %1 行：%2 或之后的第一行。</source>
        <translation>Row %1: the first row at or after %2.</translation>
    </message>
</context>
<context>
    <name>MonitorWindow</name>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>通讯记录</source>
        <translation>Communication Log</translation>
    </message>
    <message>
        <source>暂停显示</source>
        <translation>Pause view</translation>
    </message>
    <message>
        <source>暂停显示新的记录（记录仍在继续） Ctrl+P</source>
        <translation>Stop showing new rows (recording goes on) Ctrl+P</translation>
    </message>
    <message>
        <source>自动滚动</source>
        <translation>Auto-scroll</translation>
    </message>
    <message>
        <source>始终显示最新一行；向上滚动时停止，滚到底部时恢复</source>
        <translation>Always show the newest row; stops when you scroll up, resumes at the bottom</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>清除窗口中的记录（记录文件不受影响）</source>
        <translation>Clear the rows in the window (the log file is not affected)</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>把选中的行作为文本复制 Ctrl+C</source>
        <translation>Copy the selected rows as text Ctrl+C</translation>
    </message>
    <message>
        <source>开始记录到文件...</source>
        <translation>Log to file...</translation>
    </message>
    <message>
        <source>导出CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>把当前显示的行导出为 CSV（与记录文件格式相同）</source>
        <translation>Export the rows shown as CSV (the log file format)</translation>
    </message>
    <message>
        <source>导出文本...</source>
        <translation>Export text...</translation>
    </message>
    <message>
        <source>把当前显示的行导出为十六进制文本</source>
        <translation>Export the rows shown as hex text</translation>
    </message>
    <message>
        <source>打开记录…</source>
        <translation>Open log…</translation>
    </message>
    <message>
        <source>在新窗口中打开一个通讯记录文件（CSV），也可把文件拖到本窗口</source>
        <translation>Open a communication log file (CSV) in a new window; you can also drop the file on this window</translation>
    </message>
    <message>
        <source>下一个</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>上一个</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>只显示一个来源的记录</source>
        <translation>Show the rows of one source only</translation>
    </message>
    <message>
        <source>全部来源</source>
        <translation>All sources</translation>
    </message>
    <message>
        <source>查找与文件</source>
        <translation>Find and file</translation>
    </message>
    <message>
        <source> 查找字节：</source>
        <translation> Find bytes: </translation>
    </message>
    <message>
        <source>例如 A5 5A</source>
        <translation>e.g. A5 5A</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to File</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop logging</translation>
    </message>
    <message>
        <source>正在记录到 %1</source>
        <translation>Logging to %1</translation>
    </message>
    <message>
        <source>未记录到文件</source>
        <translation>Not logging to a file</translation>
    </message>
    <message>
        <source>显示 %1 行，共 %2 行（已暂停，%3 行待显示）</source>
        <translation>Rows shown: %1 of %2 (paused, %3 waiting)</translation>
    </message>
    <message>
        <source>显示 %1 行，共 %2 行</source>
        <translation>Rows shown: %1 of %2</translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>Open Log</translation>
    </message>
    <message>
        <source>所有文件 (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>导出为 CSV</source>
        <translation>Export as CSV</translation>
    </message>
    <message>
        <source>导出为文本</source>
        <translation>Export as Text</translation>
    </message>
    <message>
        <source>通讯记录，%1 行，导出于 %2
</source>
        <translation>Communication log, rows: %1, exported %2
</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>length %1</translation>
    </message>
    <message>
        <source>响应 %1 ms</source>
        <translation>response %1 ms</translation>
    </message>
    <message>
        <source>无法导出到 %1（%2）。</source>
        <translation>Cannot export to %1 (%2).</translation>
    </message>
    <message>
        <source>写入不完整（磁盘已满？）</source>
        <translation>incomplete write (disk full?)</translation>
    </message>
    <message>
        <source>已导出 %1 行到 %2。</source>
        <translation>Rows exported: %1, to %2.</translation>
    </message>
</context>
<context>
    <name>RateChart</name>
    <message>
        <source>交换速率 (次/秒)</source>
        <translation>Exchange rate (/s)</translation>
    </message>
    <message>
        <source>已应答</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>错位应答</source>
        <translation>Out of step</translation>
    </message>
    <message>
        <source>线路极限</source>
        <translation>Line limit</translation>
    </message>
</context>
<context>
    <name>RecordReuse</name>
    <message>
        <source>请先选中一行。</source>
        <translation>Select a row first.</translation>
    </message>
    <message>
        <source>第 %1 行是「%2」，不是发送的初始化报文，未载入。</source>
        <translation>Row %1 is &quot;%2&quot;, not a sent initialization message; nothing loaded.</translation>
    </message>
    <message>
        <source>第 %1 行是「%2」，不是发送的数据帧，未载入。</source>
        <translation>Row %1 is &quot;%2&quot;, not a sent data frame; nothing loaded.</translation>
    </message>
    <message>
        <source>第 %1 行的字节已无法读取，未载入。</source>
        <translation>The bytes of row %1 can no longer be read; nothing loaded.</translation>
    </message>
    <message>
        <source>第 %1 行有 %2 个字节，初始化报文应有 %3 个字节，未载入。</source>
        <translation>Row %1 has %2 bytes, an initialization message has %3; nothing loaded.</translation>
    </message>
    <message>
        <source>没有可载入的窗口：请从主窗口打开通讯记录。</source>
        <translation>No window to load into: open the communication log from the main window.</translation>
    </message>
    <message>
        <source>载入初始化报文</source>
        <translation>Load init message</translation>
    </message>
    <message>
        <source>把选中的初始化报文的 49 个字节填入初始化窗口（不确认，不发送）</source>
        <translation>Put the 49 bytes of the selected initialization message into the initialization window (not confirmed, not sent)</translation>
    </message>
    <message>
        <source>载入发送数据</source>
        <translation>Load send data</translation>
    </message>
    <message>
        <source>把选中的数据帧填入数据交换窗口的发送字段（长度须与当前发送长度相同）</source>
        <translation>Put the selected data frame into the send fields of the exchange window (its length must match the send length)</translation>
    </message>
</context>
<context>
    <name>RecordTableModel</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>间隔(ms)</source>
        <translation>Gap (ms)</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>响应(ms)</source>
        <translation>Response (ms)</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>数据（十六进制）</source>
        <translation>Data (hex)</translation>
    </message>
</context>
<context>
    <name>RecordViewParts</name>
    <message>
        <source>应答超时：已收到 49 字节，丢弃</source>
        <translation>reply timed out: 49 bytes received, discarded</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>只显示选中的类型</source>
        <translation>Show the checked kinds only</translation>
    </message>
    <message>
        <source>全部类型</source>
        <translation>All kinds</translation>
    </message>
    <message>
        <source>类型（已筛选）</source>
        <translation>Kind (filtered)</translation>
    </message>
    <message>
        <source>全部方向</source>
        <translation>All directions</translation>
    </message>
    <message>
        <source>—（事件）</source>
        <translation>— (events)</translation>
    </message>
    <message>
        <source>只显示一个方向</source>
        <translation>Show one direction only</translation>
    </message>
    <message>
        <source>没有选中的行。</source>
        <translation>No rows selected.</translation>
    </message>
    <message>
        <source>选中了 %1 行，复制最多 %2 行；更多的行请用“导出”。</source>
        <translation>%1 rows selected; copy takes at most %2 rows. For more rows use &quot;Export&quot;.</translation>
    </message>
    <message>
        <source>已复制 %1 行。</source>
        <translation>Rows copied: %1.</translation>
    </message>
    <message>
        <source>查找内容无效：请输入十六进制字节，每字节两位，例如 A5 5A。</source>
        <translation>Invalid search: enter hex bytes, two digits each, e.g. A5 5A.</translation>
    </message>
    <message>
        <source>未找到 %1。</source>
        <translation>%1 not found.</translation>
    </message>
    <message>
        <source>在第 %1 行第 %2 字节处找到 %3。</source>
        <translation>Found %3 in row %1 at byte %2.</translation>
    </message>
    <message>
        <source>已从头开始查找。在第 %1 行第 %2 字节处找到 %3。</source>
        <translation>Searched again from the top. Found %3 in row %1 at byte %2.</translation>
    </message>
    <message>
        <source>已从末尾开始查找。在第 %1 行第 %2 字节处找到 %3。</source>
        <translation>Searched again from the end. Found %3 in row %1 at byte %2.</translation>
    </message>
</context>
<context>
    <name>ResponseHistogramChart</name>
    <message>
        <source>响应时间分布 (毫秒)</source>
        <translation>Response time spread (ms)</translation>
    </message>
    <message>
        <source>更长</source>
        <translation>longer</translation>
    </message>
</context>
<context>
    <name>ResponseTimeChart</name>
    <message>
        <source>响应时间 (毫秒)</source>
        <translation>Response time (ms)</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>最小至最大</source>
        <translation>Min to max</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>错位应答</source>
        <translation>Out of step</translation>
    </message>
    <message>
        <source>端口丢失</source>
        <translation>Port lost</translation>
    </message>
</context>
<context>
    <name>StatisticsPane</name>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 次/秒</source>
        <translation>%1 /s</translation>
    </message>
    <message>
        <source>%1 (线路极限的 %2 %)</source>
        <translation>%1 (%2 % of line limit)</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>重置</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>所有数字和图表从现在起重新统计</source>
        <translation>All figures and charts count again from now</translation>
    </message>
    <message>
        <source>最近 1 分钟</source>
        <translation>Last 1 minute</translation>
    </message>
    <message>
        <source>最近 10 分钟</source>
        <translation>Last 10 minutes</translation>
    </message>
    <message>
        <source>最近 60 分钟</source>
        <translation>Last 60 minutes</translation>
    </message>
    <message>
        <source>来源:</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>图表范围:</source>
        <translation>Chart span:</translation>
    </message>
    <message>
        <source>交换</source>
        <translation>Exchanges</translation>
    </message>
    <message>
        <source>发送帧数</source>
        <translation>Frames sent</translation>
    </message>
    <message>
        <source>写出的交换帧</source>
        <translation>Exchange frames written</translation>
    </message>
    <message>
        <source>已应答</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>错位应答</source>
        <translation>Out of step</translation>
    </message>
    <message>
        <source>收到的应答不属于刚发出的帧：以先前已到的多余字节开头，或在帧发出前已收齐。收发不再同步；不计入已应答和响应时间</source>
        <translation>The reply received does not belong to the frame just sent: it begins with stray bytes that came earlier, or was complete before the frame went out. Sending and receiving are out of step; not counted as answered or in the response times</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>在时限内没有收齐应答的交换，包括应答不完整的</source>
        <translation>Exchanges whose reply did not arrive in full within the time limit, short replies included</translation>
    </message>
    <message>
        <source>其中应答不完整</source>
        <translation>of which short replies</translation>
    </message>
    <message>
        <source>超时时已收到部分应答字节</source>
        <translation>Part of the reply had arrived at the timeout</translation>
    </message>
    <message>
        <source>被中断</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>等待应答时窗口关闭、端口关闭或端口丢失</source>
        <translation>Window closed, port closed or port lost while waiting for the reply</translation>
    </message>
    <message>
        <source>多余字节</source>
        <translation>Stray bytes</translation>
    </message>
    <message>
        <source>不在等待应答时到达的字节：迟到、多出或未经请求</source>
        <translation>Bytes that arrived while no reply was awaited: late, surplus or unasked</translation>
    </message>
    <message>
        <source>清除的字节</source>
        <translation>Cleared bytes</translation>
    </message>
    <message>
        <source>清除接收缓冲区或关闭端口时丢弃的字节</source>
        <translation>Bytes discarded when the receive buffer was cleared or the port closed</translation>
    </message>
    <message>
        <source>端口丢失</source>
        <translation>Port lost</translation>
    </message>
    <message>
        <source>初始化</source>
        <translation>Initialization</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>已接受</source>
        <translation>Accepted</translation>
    </message>
    <message>
        <source>被拒绝</source>
        <translation>Rejected</translation>
    </message>
    <message>
        <source>校验和错误</source>
        <translation>Bad checksum</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>Unanswered</translation>
    </message>
    <message>
        <source>在时限内没有收齐应答</source>
        <translation>The reply did not arrive in full within the time limit</translation>
    </message>
    <message>
        <source>等待应答时窗口关闭、运行被中止、端口关闭或端口丢失</source>
        <translation>Window closed, run stopped, port closed or port lost while waiting for the reply</translation>
    </message>
    <message>
        <source>速率</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>最近一秒</source>
        <translation>Last second</translation>
    </message>
    <message>
        <source>最近一秒内每秒应答的交换次数</source>
        <translation>Answered exchanges a second over the last second</translation>
    </message>
    <message>
        <source>整个运行</source>
        <translation>Whole run</translation>
    </message>
    <message>
        <source>从第一帧到最近一次交换结束的平均速率</source>
        <translation>Mean rate from the first frame to the end of the latest exchange</translation>
    </message>
    <message>
        <source>线路极限</source>
        <translation>Line limit</translation>
    </message>
    <message>
        <source>在当前波特率和帧长下线路每秒最多能传的交换次数(每字节 %1 位)</source>
        <translation>The most exchanges a second the line can carry at the current baud rate and frame lengths (%1 bits a byte)</translation>
    </message>
    <message>
        <source>响应时间</source>
        <translation>Response time</translation>
    </message>
    <message>
        <source>最近一次</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>从发送最后一个字节到收到应答最后一个字节</source>
        <translation>From sending the last byte to receiving the last byte of the reply</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>中位数 p50</source>
        <translation>Median p50</translation>
    </message>
    <message>
        <source>99 % 的应答不超过此时间</source>
        <translation>99 % of the replies take no longer than this</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>中断与超时</source>
        <translation>Gaps and timeouts</translation>
    </message>
    <message>
        <source>最长无应答</source>
        <translation>Longest without reply</translation>
    </message>
    <message>
        <source>从第一次超时的发送起等待应答的时间，直到下一次应答；不算两次发送之间的空闲，等待被中断(窗口关闭、端口关闭或丢失)时结束</source>
        <translation>Time spent waiting for replies from the send that first timed out up to the next reply; idle time between sends is not counted, and an interrupted wait (window closed, port closed or lost) ends it</translation>
    </message>
    <message>
        <source>当前无应答</source>
        <translation>Now without reply</translation>
    </message>
    <message>
        <source>首次超时</source>
        <translation>First timeout</translation>
    </message>
    <message>
        <source>最近一次超时</source>
        <translation>Latest timeout</translation>
    </message>
    <message>
        <source>%1 字节 (%2 次)</source>
        <translation>%1 B (%2×)</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 B</translation>
    </message>
    <message>
        <source>%1 次/秒 (%2 波特, %3 + %4 字节)</source>
        <translation>%1 /s (%2 baud, %3 + %4 bytes)</translation>
    </message>
    <message>
        <source>— (%1 波特, 帧长未知)</source>
        <translation>— (%1 baud, frame lengths unknown)</translation>
    </message>
    <message>
        <source>%1 (运行 %2)</source>
        <translation>%1 (run %2)</translation>
    </message>
    <message>
        <source>运行时间 %1</source>
        <translation>Run time %1</translation>
    </message>
</context>
</TS>
