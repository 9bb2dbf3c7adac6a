<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>TapWindow</name>
    <message>
        <source>线路监听</source>
        <translation>Line Tap</translation>
    </message>
    <message>
        <source>创建虚拟串口</source>
        <translation>Create virtual port</translation>
    </message>
    <message>
        <source>端口 %1</source>
        <translation>Port %1</translation>
    </message>
    <message>
        <source>%1（监听继续，不再记录到文件）</source>
        <translation>%1 (Listening goes on, no longer logged to the file.)</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>被动监听：两个只收端口，各收一个方向，本工具不发送任何字节</source>
        <translation>Passive: two receive-only ports, one per direction; sends nothing</translation>
    </message>
    <message>
        <source>转发：主机接端口 A，总线桥接端口 B，本工具居中转发并记录</source>
        <translation>Pass-through: host on port A, bridge on port B; forwards and logs</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>波特率(&amp;B):</source>
        <translation>&amp;Baud rate:</translation>
    </message>
    <message>
        <source>解码</source>
        <translation>Decoding</translation>
    </message>
    <message>
        <source> 字符时间</source>
        <translation> char times</translation>
    </message>
    <message>
        <source>默认（3.5 字符时间，至少 1.5 ms）</source>
        <translation>Default (3.5 char times, at least 1.5 ms)</translation>
    </message>
    <message>
        <source>报文间隔(&amp;G):</source>
        <translation>Message &amp;gap:</translation>
    </message>
    <message>
        <source>由初始化报文或线路上的块长得出</source>
        <translation>From the init message or the block lengths on the line</translation>
    </message>
    <message>
        <source>取自配置文件</source>
        <translation>From a profile</translation>
    </message>
    <message>
        <source>手动指定</source>
        <translation>Typed in</translation>
    </message>
    <message>
        <source>帧长(&amp;L):</source>
        <translation>Frame &amp;lengths:</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>配置文件:</source>
        <translation>Profile:</translation>
    </message>
    <message>
        <source>指定帧长:</source>
        <translation>Typed lengths:</translation>
    </message>
    <message>
        <source>记录文件</source>
        <translation>Log file</translation>
    </message>
    <message>
        <source>记录到文件(&amp;F):</source>
        <translation>Log to &amp;file:</translation>
    </message>
    <message>
        <source>不分卷</source>
        <translation>No split</translation>
    </message>
    <message>
        <source>每卷大小(&amp;R):</source>
        <translation>Split eve&amp;ry:</translation>
    </message>
    <message>
        <source>开始(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>停止(&amp;T)</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>通讯记录(&amp;M)…</source>
        <translation>Co&amp;mmunication Log…</translation>
    </message>
    <message>
        <source>现在没有设备</source>
        <translation>No device now</translation>
    </message>
    <message>
        <source>收主机所发(&amp;H):</source>
        <translation>From &amp;host:</translation>
    </message>
    <message>
        <source>端口 A，接主机(&amp;H):</source>
        <translation>Port A, to &amp;host:</translation>
    </message>
    <message>
        <source>收总线桥所发(&amp;D):</source>
        <translation>From bri&amp;dge:</translation>
    </message>
    <message>
        <source>端口 B，接总线桥(&amp;D):</source>
        <translation>Port B, to bri&amp;dge:</translation>
    </message>
    <message>
        <source>选择配置文件</source>
        <translation>Choose a profile</translation>
    </message>
    <message>
        <source>Lorvik 配置 (*.lorvik.json *.json);;所有文件 (*)</source>
        <translation>Lorvik profiles (*.lorvik.json *.json);;All files (*)</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>主机侧选的%1现在没有对应的设备。</source>
        <translation>%1, chosen for the host side, has no device now.</translation>
    </message>
    <message>
        <source>总线桥侧选的%1现在没有对应的设备。</source>
        <translation>%1, chosen for the bridge side, has no device now.</translation>
    </message>
    <message>
        <source>请为主机侧选一个端口，或输入设备路径。</source>
        <translation>Choose a port for the host side, or type a device path.</translation>
    </message>
    <message>
        <source>请为总线桥侧选一个端口，或输入设备路径。</source>
        <translation>Choose a port for the bridge side, or type a device path.</translation>
    </message>
    <message>
        <source>主机侧和总线桥侧不能是同一个设备（%1）。</source>
        <translation>The host side and the bridge side cannot be the same device (%1).</translation>
    </message>
    <message>
        <source>%1是本工具正在使用的端口（%2），请先关闭它或另选一个端口。</source>
        <translation>%1 is the port this tool is using (%2). Close it first, or choose another port.</translation>
    </message>
    <message>
        <source>请选择配置文件，帧长从中取得。</source>
        <translation>Choose the profile to take the frame lengths from.</translation>
    </message>
    <message>
        <source>配置文件 %1 中的帧长 SD_in_len 或 SD_out_len 为 0，不能用来解码。</source>
        <translation>The frame length SD_in_len or SD_out_len in the profile %1 is 0: it cannot be used for decoding.</translation>
    </message>
    <message>
        <source>请输入记录文件的名字，或不勾选“记录到文件”。</source>
        <translation>Type the log file&apos;s name, or clear &quot;Log to file&quot;.</translation>
    </message>
    <message>
        <source>虚拟串口：%1</source>
        <translation>Virtual port: %1</translation>
    </message>
    <message>
        <source>主机→总线桥 %1 字节，总线桥→主机 %2 字节；初始化 %3，帧 %4，应答 %5，超时 %6，异常 %7；响应时间平均 %8 ms，最长静默 %9 ms</source>
        <translation>Host→bridge %1 bytes, bridge→host %2 bytes; inits %3, frames %4, replies %5, time-outs %6, faults %7; mean response time %8 ms, longest silence %9 ms</translation>
    </message>
    <message>
        <source>已停止。%1</source>
        <translation>Stopped. %1</translation>
    </message>
    <message>
        <source>监听中。%1</source>
        <translation>Listening. %1</translation>
    </message>
    <message>
        <source>监听中，记录到 %1。%2</source>
        <translation>Listening, logging to %1. %2</translation>
    </message>
</context>
<context>
    <name>frmEmulator</name>
    <message>
        <source>模拟总线桥</source>
        <translation>Bridge Emulator</translation>
    </message>
    <message>
        <source>已接受</source>
        <translation>accepted</translation>
    </message>
    <message>
        <source>已拒绝（故障：拒绝初始化）</source>
        <translation>rejected (fault: reject the init message)</translation>
    </message>
    <message>
        <source>校验和错误，已拒绝</source>
        <translation>checksum wrong, rejected</translation>
    </message>
    <message>
        <source>%1（模拟继续，不再记录到文件）</source>
        <translation>%1 (Emulation goes on, no longer logged to the file.)</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>收到的报文</source>
        <translation>Messages received</translation>
    </message>
    <message>
        <source>最后一帧（变化的字节为红色）：</source>
        <translation>Last frame (changed bytes in red):</translation>
    </message>
    <message>
        <source>应答数据</source>
        <translation>Reply data</translation>
    </message>
    <message>
        <source>按输入的数据</source>
        <translation>As typed</translation>
    </message>
    <message>
        <source>计数（与 bridge-sim 相同）</source>
        <translation>Counting (as bridge-sim does)</translation>
    </message>
    <message>
        <source>回环：最后收到的帧的数据</source>
        <translation>Loopback: the data of the last frame received</translation>
    </message>
    <message>
        <source>故障（从下一条报文起生效）</source>
        <translation>Faults (from the next message on)</translation>
    </message>
    <message>
        <source>拒绝初始化报文</source>
        <translation>Reject the init message</translation>
    </message>
    <message>
        <source>应答校验和出错</source>
        <translation>Wrong checksum in replies</translation>
    </message>
    <message>
        <source>一直不应答</source>
        <translation>Never reply</translation>
    </message>
    <message>
        <source> 条</source>
        <translation> messages</translation>
    </message>
    <message>
        <source> 字节</source>
        <translation> bytes</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Go offline</translation>
    </message>
    <message>
        <source>不应答接下来的</source>
        <translation>Do not answer the next</translation>
    </message>
    <message>
        <source>应答延迟</source>
        <translation>Reply delay</translation>
    </message>
    <message>
        <source>应答少发</source>
        <translation>Reply short by</translation>
    </message>
    <message>
        <source>应答多发</source>
        <translation>Extra bytes in reply</translation>
    </message>
    <message>
        <source>应答前发干扰字节</source>
        <translation>Garbage before reply</translation>
    </message>
    <message>
        <source>离线时长</source>
        <translation>Offline for</translation>
    </message>
    <message>
        <source>应答字节 %1</source>
        <translation>Reply byte %1</translation>
    </message>
    <message>
        <source>端口 %1 正由本工具作为主站使用，模拟总线桥请选择另一个端口。</source>
        <translation>Port %1 is in use by this tool as the master: choose another port for the bridge emulator.</translation>
    </message>
    <message>
        <source>端口 %1 没有对应的设备。</source>
        <translation>Port %1 has no device.</translation>
    </message>
    <message>
        <source>端口 %1（%2）</source>
        <translation>Port %1 (%2)</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Log to file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop logging</translation>
    </message>
    <message>
        <source>开始记录到文件...</source>
        <translation>Log to file...</translation>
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
        <source>运行中：%1</source>
        <translation>Running: %1</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>尚未收到初始化报文。</source>
        <translation>No init message received yet.</translation>
    </message>
    <message>
        <source>最后的初始化报文：%1
%2
%3
%4
判定：%5</source>
        <translation>Last init message: %1
%2
%3
%4
Verdict: %5</translation>
    </message>
    <message>
        <source>报文 %1&#x3000;初始化 %2&#x3000;数据帧 %3&#x3000;应答 %4</source>
        <translation>Messages %1  Inits %2  Frames %3  Replies %4</translation>
    </message>
    <message>
        <source>%1&#x3000;故障：%2</source>
        <translation>%1  Faults: %2</translation>
    </message>
    <message>
        <source>，</source>
        <comment>between the faults counted</comment>
        <translation>, </translation>
    </message>
</context>
</TS>
