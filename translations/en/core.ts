<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AssistantSettings</name>
    <message>
        <source>标识 %1</source>
        <translation>Identifier %1</translation>
    </message>
    <message>
        <source>配置共 %1 字节，超过初始化报文的 20 个 I/O 配置字段 (CFG_LEN&lt;=20)。请删除或换用较短的模块。</source>
        <translation>The configuration has %1 bytes, more than the 20 I/O configuration fields of the init message (CFG_LEN&lt;=20). Remove modules or use shorter ones.</translation>
    </message>
</context>
<context>
    <name>BridgeEmulator</name>
    <message>
        <source>模拟总线桥</source>
        <translation>Bridge emulator</translation>
    </message>
</context>
<context>
    <name>BridgeModel</name>
    <message>
        <source>拒绝初始化</source>
        <translation>reject init</translation>
    </message>
    <message>
        <source>校验和错误</source>
        <translation>bad checksum</translation>
    </message>
    <message>
        <source>静默</source>
        <translation>silent</translation>
    </message>
    <message>
        <source>延迟</source>
        <translation>delay</translation>
    </message>
    <message>
        <source>缺字节</source>
        <translation>short</translation>
    </message>
    <message>
        <source>多余字节</source>
        <translation>surplus bytes</translation>
    </message>
    <message>
        <source>干扰字节</source>
        <translation>noise bytes</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>初始化报文，接受</source>
        <translation>init message, accepted</translation>
    </message>
    <message>
        <source>初始化报文，拒绝</source>
        <translation>init message, rejected</translation>
    </message>
    <message>
        <source>初始化报文校验和错误，拒绝</source>
        <translation>init message checksum wrong, rejected</translation>
    </message>
    <message>
        <source>数据帧</source>
        <translation>data frame</translation>
    </message>
    <message>
        <source>数据帧校验和错误，照常应答</source>
        <translation>data frame checksum wrong, answered as usual</translation>
    </message>
    <message>
        <source>残缺报文，丢弃，不应答</source>
        <translation>partial message, dropped, no reply</translation>
    </message>
    <message>
        <source>报文后多余的字节，丢弃，不应答</source>
        <translation>bytes after the message, dropped, no reply</translation>
    </message>
    <message>
        <source>延迟 %1 ms</source>
        <translation>delay %1 ms</translation>
    </message>
    <message>
        <source>先发 %1 个干扰字节</source>
        <translation>%1 noise bytes first</translation>
    </message>
    <message>
        <source>随机故障 %1</source>
        <translation>random fault %1</translation>
    </message>
    <message>
        <source>；故障：%1</source>
        <translation>; faults: %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>；不应答</source>
        <translation>; no reply</translation>
    </message>
</context>
<context>
    <name>ConfigIdentifiers</name>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>输入输出</source>
        <translation>Input/output</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>字</source>
        <translation>words</translation>
    </message>
    <message>
        <source>字节</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>整体一致</source>
        <translation>consistent over the whole length</translation>
    </message>
    <message>
        <source>按字节或字一致</source>
        <translation>consistent per byte or word</translation>
    </message>
    <message>
        <source>%1 %2，%3</source>
        <translation>%1 %2, %3</translation>
    </message>
    <message>
        <source>输入输出各 %1，%2</source>
        <translation>Input and output %1 each, %2</translation>
    </message>
    <message>
        <source>缺少 %1 个长度字节</source>
        <translation>%1 length bytes missing</translation>
    </message>
    <message>
        <source>厂商数据 %1 字节</source>
        <translation>manufacturer data %1 bytes</translation>
    </message>
    <message>
        <source>厂商数据长度 15 是保留值</source>
        <translation>manufacturer data length 15 is reserved</translation>
    </message>
    <message>
        <source>缺少 %1 个厂商数据字节</source>
        <translation>%1 manufacturer data bytes missing</translation>
    </message>
    <message>
        <source>特殊格式：空位，无数据</source>
        <translation>Special format: empty slot, no data</translation>
    </message>
    <message>
        <source>特殊格式：%1</source>
        <translation>Special format: %1</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>缺长度字节</source>
        <translation>No length byte</translation>
    </message>
    <message>
        <source>厂商数据</source>
        <translation>Mfr data</translation>
    </message>
    <message>
        <source>空位</source>
        <translation>Empty</translation>
    </message>
    <message>
        <source>%1%2%3</source>
        <translation>%1 %2 %3</translation>
    </message>
    <message>
        <source>输出%1/输入%2字节</source>
        <translation>Out %1/in %2</translation>
    </message>
    <message>
        <source> 整体</source>
        <translation> whole</translation>
    </message>
    <message>
        <source>输入</source>
        <comment>short</comment>
        <translation>In</translation>
    </message>
    <message>
        <source>输出</source>
        <comment>short</comment>
        <translation>Out</translation>
    </message>
    <message>
        <source>输入输出</source>
        <comment>short</comment>
        <translation>I/O</translation>
    </message>
</context>
<context>
    <name>EmulatorEngine</name>
    <message>
        <source>无法打开%1：%2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>本系统没有伪终端。</source>
        <translation>This system has no pseudo-terminals.</translation>
    </message>
    <message>
        <source>%1已断开（%2）</source>
        <translation>%1 disconnected (%2)</translation>
    </message>
    <message>
        <source>应答前的干扰字节（故障）</source>
        <translation>noise bytes before the reply (fault)</translation>
    </message>
</context>
<context>
    <name>GsdFile</name>
    <message>
        <source>EndModule 之前没有 Module。</source>
        <translation>EndModule without a Module before it.</translation>
    </message>
    <message>
        <source>模块“%1”没有 EndModule。</source>
        <translation>Module &quot;%1&quot; has no EndModule.</translation>
    </message>
    <message>
        <source>Module 后面应是引号中的模块名。</source>
        <translation>Module should be followed by the module name in quotes.</translation>
    </message>
    <message>
        <source>模块名缺少结束引号。</source>
        <translation>The module name lacks its closing quote.</translation>
    </message>
    <message>
        <source>模块“%1”没有标识字节。</source>
        <translation>Module &quot;%1&quot; has no identifier bytes.</translation>
    </message>
    <message>
        <source>模块“%1”的标识字节“%2”无法读出。</source>
        <translation>The identifier bytes &quot;%2&quot; of module &quot;%1&quot; cannot be read.</translation>
    </message>
    <message>
        <source>Ident_Number“%1”无法读出。</source>
        <translation>Ident_Number &quot;%1&quot; cannot be read.</translation>
    </message>
    <message>
        <source>不是 GSD 文件：没有 #Profibus_DP，也没有 GSD 关键字。</source>
        <translation>Not a GSD file: no #Profibus_DP and no GSD keywords.</translation>
    </message>
    <message>
        <source>缺少 #Profibus_DP 开头，其余内容照常读取。</source>
        <translation>#Profibus_DP missing at the start; the rest is read as usual.</translation>
    </message>
    <message>
        <source>无法打开：%1</source>
        <translation>Cannot open: %1</translation>
    </message>
    <message>
        <source>不是普通文件，不能作为 GSD 文件读取。</source>
        <translation>Not a regular file; cannot be read as a GSD file.</translation>
    </message>
    <message>
        <source>超过 %1 字节，不是 GSD 文件。</source>
        <translation>Larger than %1 bytes; not a GSD file.</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>%1 第 %2 行：%3</source>
        <translation>%1 line %2: %3</translation>
    </message>
</context>
<context>
    <name>InitMessageHints</name>
    <message>
        <source>不是字节</source>
        <translation>Not a byte</translation>
    </message>
    <message>
        <source>%1的值超过 FF，不是一个字节：数据确认会拒绝它。</source>
        <translation>The %1 is above FF, not a byte: Confirm Data will refuse it.</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>station address</translation>
    </message>
    <message>
        <source>站号 %1H = %2 (十进制)。</source>
        <translation>Station address %1H = %2 (decimal). </translation>
    </message>
    <message>
        <source>PROFIBUS-DP 从站地址为 0–125，126 是出厂默认地址，127 是广播地址。</source>
        <translation>PROFIBUS-DP slave addresses are 0–125; 126 is the factory default, 127 the broadcast address.</translation>
    </message>
    <message>
        <source>= %1 号站</source>
        <translation>= station %1</translation>
    </message>
    <message>
        <source>126 出厂默认</source>
        <translation>126 default</translation>
    </message>
    <message>
        <source>126 是出厂默认地址，投入运行前应设为 0–125 之间的地址。</source>
        <translation>126 is the factory default address; set an address from 0–125 before going into service.</translation>
    </message>
    <message>
        <source>127 广播地址</source>
        <translation>127 broadcast</translation>
    </message>
    <message>
        <source>127 是广播地址，不能作为从站地址。</source>
        <translation>127 is the broadcast address, not usable as a slave address.</translation>
    </message>
    <message>
        <source>超出 0–125</source>
        <translation>Outside 0–125</translation>
    </message>
    <message>
        <source>超出从站地址范围。</source>
        <translation>Outside the slave address range. </translation>
    </message>
    <message>
        <source>ID号高位</source>
        <translation>ID high byte</translation>
    </message>
    <message>
        <source>ID号低位</source>
        <translation>ID low byte</translation>
    </message>
    <message>
        <source>ID号 %1H = %2 (十进制)：高位是字节 1，低位是字节 2，与设备 GSD 文件的 Ident_Number 相同。</source>
        <translation>ID %1H = %2 (decimal): the high byte is byte 1, the low byte byte 2, the same as Ident_Number in the device&apos;s GSD file.</translation>
    </message>
    <message>
        <source>特殊格式标识 (配置 %1) 的输出长度字节：%2，%3</source>
        <translation>Output length byte of the special-format identifier (config %1): %2, %3</translation>
    </message>
    <message>
        <source>特殊格式标识 (配置 %1) 的输入长度字节：%2，%3</source>
        <translation>Input length byte of the special-format identifier (config %1): %2, %3</translation>
    </message>
    <message>
        <source>特殊格式标识 (配置 %1) 的厂商数据</source>
        <translation>Manufacturer data of the special-format identifier (config %1)</translation>
    </message>
    <message>
        <source> (通用格式)</source>
        <translation> (general format)</translation>
    </message>
    <message>
        <source>输出长度</source>
        <translation>Out length</translation>
    </message>
    <message>
        <source>输入长度</source>
        <translation>In length</translation>
    </message>
    <message>
        <source>厂商数据</source>
        <translation>Mfr data</translation>
    </message>
    <message>
        <source>配置%1%2H</source>
        <translation>cfg %1 %2H</translation>
    </message>
    <message>
        <source>%1H = %2 字节</source>
        <translation>%1H = %2 bytes</translation>
    </message>
    <message>
        <source>不是一个字节</source>
        <translation>not a byte</translation>
    </message>
    <message>
        <source>；I/O 配置声明的%1数据共 %2 字节 (%3H)。</source>
        <translation>; the I/O configuration declares %2 bytes (%3H) of %1 data. </translation>
    </message>
    <message>
        <source>超出 20</source>
        <translation>Over 20</translation>
    </message>
    <message>
        <source>CFG_LEN = %1H (%2) 超出 20 个配置字段：配置只能解读到第 20 个字段。</source>
        <translation>CFG_LEN = %1H (%2) exceeds the 20 configuration fields: the configuration is read up to field 20 only.</translation>
    </message>
    <message>
        <source>无配置</source>
        <translation>No config</translation>
    </message>
    <message>
        <source>CFG_LEN = 0：没有 I/O 配置数据。</source>
        <translation>CFG_LEN = 0: no I/O configuration data.</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>I/O 配置数据 %1 字节：配置 1 至 %1 (字节 4 至 %2)。</source>
        <translation>I/O configuration data %1 bytes: config 1 to %1 (bytes 4 to %2).</translation>
    </message>
    <message>
        <source>配置 %1</source>
        <translation>Config %1</translation>
    </message>
    <message>
        <source>%1 不在配置内 (CFG_LEN = %2)：此字节照样发送，但不属于 I/O 配置。</source>
        <translation>%1 is outside the configuration (CFG_LEN = %2): the byte is sent all the same but is not part of the I/O configuration.</translation>
    </message>
    <message>
        <source>%1 的值超过 FF，不是一个字节；其后的配置没有解读。</source>
        <translation>%1 is above FF, not a byte; the configuration after it is not decoded.</translation>
    </message>
    <message>
        <source>%1 在无法读出的配置 %2 之后，没有解读。</source>
        <translation>%1 follows the unreadable config %2 and is not decoded.</translation>
    </message>
    <message>
        <source>%1 = %2H：%3</source>
        <translation>%1 = %2H: %3</translation>
    </message>
    <message>
        <source>配置 %1 (%2H) 是特殊格式，它声明的 %3 个长度字节不在配置内。</source>
        <translation>Config %1 (%2H) is special format; the %3 length bytes it declares are outside the configuration.</translation>
    </message>
    <message>
        <source>配置 %1 (%2H) 是特殊格式，它声明的厂商数据缺少 %3 个字节。</source>
        <translation>Config %1 (%2H) is special format; its declared manufacturer data lacks %3 bytes.</translation>
    </message>
    <message>
        <source>配置 %1 的厂商数据长度是保留值 15。</source>
        <translation>Config %1 has the reserved manufacturer data length 15.</translation>
    </message>
    <message>
        <source>输入</source>
        <comment>short: beside the data length</comment>
        <translation>in</translation>
    </message>
    <message>
        <source>输出</source>
        <comment>short: beside the data length</comment>
        <translation>out</translation>
    </message>
    <message>
        <source>接收数据长 SD_in_len</source>
        <translation>Receive length SD_in_len</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>input</translation>
    </message>
    <message>
        <source>数据交换时工具每帧发送 SD_in_len 个字节，最后一个是校验和。</source>
        <translation>In data exchange the tool sends SD_in_len bytes per frame, the last being the checksum.</translation>
    </message>
    <message>
        <source>发送数据长 SD_out_len</source>
        <translation>Send length SD_out_len</translation>
    </message>
    <message>
        <source>输出</source>
        <translation>output</translation>
    </message>
    <message>
        <source>数据交换时桥每帧回送 SD_out_len 个字节。</source>
        <translation>In data exchange the bridge answers SD_out_len bytes per frame.</translation>
    </message>
    <message>
        <source>输入 %1 字节，输出 %2 字节</source>
        <translation>input %1 bytes, output %2 bytes</translation>
    </message>
    <message>
        <source>I/O 配置 %1 字节，%2 个标识：%3。</source>
        <translation>I/O configuration %1 bytes, %2 identifiers: %3.</translation>
    </message>
</context>
<context>
    <name>LineEngine</name>
    <message>
        <source>(%1)</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>设备不存在。</source>
        <translation>The device does not exist.</translation>
    </message>
    <message>
        <source>没有访问该设备的权限。</source>
        <translation>No permission to access the device.</translation>
    </message>
    <message>
        <source>端口正被其他程序占用。</source>
        <translation>The port is in use by another program.</translation>
    </message>
    <message>
        <source>设备不接受设置 %1。</source>
        <translation>The device does not accept the settings %1.</translation>
    </message>
    <message>
        <source>打开失败。</source>
        <translation>Open failed.</translation>
    </message>
    <message>
        <source>无法打开%1：%2%3</source>
        <translation>Cannot open %1: %2%3</translation>
    </message>
    <message>
        <source>%1不接受设置 %2。%3</source>
        <translation>%1 does not accept the settings %2.%3</translation>
    </message>
    <message>
        <source>%1已关闭。</source>
        <translation>%1 closed.</translation>
    </message>
    <message>
        <source>设备已移除或对端已挂断。</source>
        <translation>Device removed or the other end hung up.</translation>
    </message>
    <message>
        <source>端口出错。</source>
        <translation>Port error.</translation>
    </message>
    <message>
        <source>%1已断开：%2%3</source>
        <translation>%1 disconnected: %2%3</translation>
    </message>
    <message>
        <source>%1未打开，不能发送数据。</source>
        <translation>%1 is not open; cannot send data.</translation>
    </message>
    <message>
        <source>向%1发送数据失败。%2</source>
        <translation>Sending data to %1 failed.%2</translation>
    </message>
    <message>
        <source>%1清除接收缓冲区失败。%2</source>
        <translation>%1: clearing the receive buffer failed.%2</translation>
    </message>
</context>
<context>
    <name>LineSettings</name>
    <message>
        <source>应有 4 项（波特率,校验,数据位,停止位），实际为 %1 项</source>
        <translation>should have 4 items (baud,parity,data bits,stop bits), has %1</translation>
    </message>
    <message>
        <source>波特率“%1”不是正整数</source>
        <translation>baud rate &quot;%1&quot; is not a positive integer</translation>
    </message>
    <message>
        <source>校验“%1”应为 n、e、o、m 或 s</source>
        <translation>parity &quot;%1&quot; should be n, e, o, m or s</translation>
    </message>
    <message>
        <source>数据位“%1”应为 5 到 8</source>
        <translation>data bits &quot;%1&quot; should be 5 to 8</translation>
    </message>
    <message>
        <source>停止位“%1”应为 1、1.5 或 2</source>
        <translation>stop bits &quot;%1&quot; should be 1, 1.5 or 2</translation>
    </message>
</context>
<context>
    <name>MSComm</name>
    <message>
        <source>端口 %1</source>
        <translation>port %1</translation>
    </message>
    <message>
        <source>端口 %1（%2）</source>
        <translation>port %1 (%2)</translation>
    </message>
    <message>
        <source>无法打开端口 %1：没有与该端口号对应的串口设备（本机找到 %2 个串口设备）。</source>
        <translation>Cannot open port %1: no serial device for this port number (serial devices found here: %2).</translation>
    </message>
    <message>
        <source>%1已打开，不能改为端口 %2；请先关闭端口。</source>
        <translation>%1 is open and cannot change to port %2; close the port first.</translation>
    </message>
    <message>
        <source>端口号 %1 无效：端口号应为 %2 到 %3。</source>
        <translation>Port number %1 is invalid: it must be %2 to %3.</translation>
    </message>
    <message>
        <source>设置“%1”无法使用：%2。</source>
        <translation>Settings &quot;%1&quot; cannot be used: %2.</translation>
    </message>
    <message>
        <source>%1未打开，不能发送数据。</source>
        <translation>%1 is not open; cannot send data.</translation>
    </message>
    <message>
        <source>%1未打开，不能清除接收缓冲区。</source>
        <translation>%1 is not open; cannot clear the receive buffer.</translation>
    </message>
    <message>
        <source>%1未打开，不能读取数据。</source>
        <translation>%1 is not open; cannot read data.</translation>
    </message>
    <message>
        <source>本机</source>
        <translation>Local</translation>
    </message>
</context>
<context>
    <name>Profile</name>
    <message>
        <source>配置文件“%1”%2。</source>
        <translation>Profile &quot;%1&quot;%2.</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <source>缺少“%1”项</source>
        <translation> lacks &quot;%1&quot;</translation>
    </message>
    <message>
        <source>的“%1”应为%2，实际为 %3</source>
        <translation> has &quot;%1&quot; = %3, should be %2</translation>
    </message>
    <message>
        <source>的“%1”为 %2，不是 0 到 FF 的十六进制数（一到两位十六进制数字）</source>
        <translation> has &quot;%1&quot; = %2, not a hex number 0 to FF (one or two hex digits)</translation>
    </message>
    <message>
        <source>没有数据字段时</source>
        <translation>with no data fields</translation>
    </message>
    <message>
        <source>按 %1[0] 到 [%2] </source>
        <translation>over %1[0] to [%2]</translation>
    </message>
    <message>
        <source>的“%1”（校验和）为 %2，%3应为 %4</source>
        <translation> has &quot;%1&quot; (checksum) = %2, should be %4 %3</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>的“port”为 %1，应为 %2 到 %3</source>
        <translation> has &quot;port&quot; = %1, should be %2 to %3</translation>
    </message>
    <message>
        <source>的“baudRate”为 %1，端口设置只提供 %2</source>
        <translation> has &quot;baudRate&quot; = %1; the port settings offer only %2</translation>
    </message>
    <message>
        <source>的“%1”含有无效的字符</source>
        <translation> has invalid characters in &quot;%1&quot;</translation>
    </message>
    <message>
        <source>的“initFields”应有 %1 项，实际为 %2 项</source>
        <translation> has %2 &quot;initFields&quot; items, should have %1</translation>
    </message>
    <message>
        <source>的“sendFields”有 %1 项，最多 %2 项</source>
        <translation> has %1 &quot;sendFields&quot; items, at most %2 allowed</translation>
    </message>
    <message>
        <source>的“sendFields”应有 %1 项（initFields[%2] 即接收数据长 SD_in_len 为 %3），实际为 %4 项</source>
        <translation> has %4 &quot;sendFields&quot; items, should have %1 (initFields[%2], SD_in_len, is %3)</translation>
    </message>
    <message>
        <source>的“%1”没有标识字节</source>
        <translation> has no identifier bytes in &quot;%1&quot;</translation>
    </message>
    <message>
        <source>的“%1”有 %2 个字节，最多 %3 个</source>
        <translation> has %2 bytes in &quot;%1&quot;, at most %3 allowed</translation>
    </message>
    <message>
        <source>的“%1”为 %2，应为 0 到 %3</source>
        <translation> has &quot;%1&quot; = %2, should be 0 to %3</translation>
    </message>
    <message>
        <source>数组</source>
        <translation>an array</translation>
    </message>
    <message>
        <source>文本（如 &quot;13&quot;）</source>
        <translation>text (such as &quot;13&quot;)</translation>
    </message>
    <message>
        <source>中的“%1”项不属于配置格式</source>
        <translation> has &quot;%1&quot;, which is not part of the profile format</translation>
    </message>
    <message>
        <source>对象</source>
        <translation>an object</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>text</translation>
    </message>
    <message>
        <source>的“%1”为 %2，应为以单个空格分隔的两位十六进制数（如 “13 23”）</source>
        <translation> has &quot;%1&quot; = %2, should be two-digit hex numbers separated by single spaces (such as &quot;13 23&quot;)</translation>
    </message>
    <message>
        <source>的“%1”为 %2，应为 %3</source>
        <translation> has &quot;%1&quot; = %2, should be %3</translation>
    </message>
    <message>
        <source>的“%1”为 %2，应为以单个空格分隔的两位十六进制数（如 “01 02 A0”）</source>
        <translation> has &quot;%1&quot; = %2, should be two-digit hex numbers separated by single spaces (such as &quot;01 02 A0&quot;)</translation>
    </message>
    <message>
        <source>true 或 false</source>
        <translation>true or false</translation>
    </message>
    <message>
        <source>整数</source>
        <translation>an integer</translation>
    </message>
    <message>
        <source>的“format”应为“%1”，实际为 %2，不是本程序的配置文件</source>
        <translation> has &quot;format&quot; = %2, should be &quot;%1&quot;: not a profile of this program</translation>
    </message>
    <message>
        <source>的版本“version”为 %1，本程序只能打开版本 %2</source>
        <translation> has &quot;version&quot; = %1; this program opens only version %2</translation>
    </message>
    <message>
        <source>无法读取：%1</source>
        <translation> cannot be read: %1</translation>
    </message>
    <message>
        <source>不是普通文件，不是配置文件</source>
        <translation> is not a regular file, not a profile</translation>
    </message>
    <message>
        <source>超过 %1 字节，不是配置文件</source>
        <translation> is larger than %1 bytes, not a profile</translation>
    </message>
    <message>
        <source>不是有效的 JSON 文本（第 %1 个字节附近：%2）</source>
        <translation> is not valid JSON (near byte %1: %2)</translation>
    </message>
    <message>
        <source>的内容应为一个 JSON 对象</source>
        <translation> should hold one JSON object</translation>
    </message>
    <message>
        <source>配置文件“%1”未能保存：%2。</source>
        <translation>Profile &quot;%1&quot; was not saved: %2.</translation>
    </message>
    <message>
        <source>配置%1</source>
        <translation>the profile%1</translation>
    </message>
    <message>
        <source>写入不完整（磁盘已满？）</source>
        <translation>incomplete write (disk full?)</translation>
    </message>
    <message>
        <source>配置%1。</source>
        <translation>The profile%1.</translation>
    </message>
</context>
<context>
    <name>RunPlan</name>
    <message>
        <source>设备 %1</source>
        <translation>device %1</translation>
    </message>
</context>
<context>
    <name>TapCapture</name>
    <message>
        <source>（监听继续，不再记录到文件）</source>
        <translation> (the tap goes on without writing to the file)</translation>
    </message>
</context>
<context>
    <name>TapEngine</name>
    <message>
        <source>初始化报文</source>
        <translation>the init message</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>the profile</translation>
    </message>
    <message>
        <source>用户设定</source>
        <translation>the user&apos;s setting</translation>
    </message>
    <message>
        <source>线路上所见的块长</source>
        <translation>block lengths seen on the line</translation>
    </message>
    <message>
        <source>帧长取自%1：发送 %2 字节，应答 %3 字节</source>
        <translation>Frame lengths from %1: send %2 bytes, reply %3 bytes</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>主机侧（%1）</source>
        <translation>host side (%1)</translation>
    </message>
    <message>
        <source>总线桥侧（%1）</source>
        <translation>bridge side (%1)</translation>
    </message>
    <message>
        <source>只有转发方式才能为主机侧创建伪终端。</source>
        <translation>A pseudo-terminal for the host side needs pass-through mode.</translation>
    </message>
    <message>
        <source>请为主机侧和总线桥侧各选一个端口。</source>
        <translation>Choose a port for the host side and one for the bridge side.</translation>
    </message>
    <message>
        <source>主机侧和总线桥侧不能是同一个设备（%1）。</source>
        <translation>The host side and the bridge side cannot be the same device (%1).</translation>
    </message>
    <message>
        <source>无法为主机侧创建伪终端：%1（%2）。</source>
        <translation>Cannot create a pseudo-terminal for the host side: %1 (%2).</translation>
    </message>
    <message>
        <source>设备不存在。</source>
        <translation>The device does not exist.</translation>
    </message>
    <message>
        <source>没有访问权限，或正被其他程序占用。</source>
        <translation>No permission, or in use by another program.</translation>
    </message>
    <message>
        <source>打开失败。</source>
        <translation>Open failed.</translation>
    </message>
    <message>
        <source>无法打开%1：%2（%3）</source>
        <translation>Cannot open %1: %2 (%3)</translation>
    </message>
    <message>
        <source>%1已关闭</source>
        <translation>%1 closed</translation>
    </message>
    <message>
        <source>设备已移除或对端已挂断。（%1）</source>
        <translation>Device removed or the other end hung up. (%1)</translation>
    </message>
    <message>
        <source>%1已断开：%2</source>
        <translation>%1 disconnected: %2</translation>
    </message>
    <message>
        <source>监听继续，设备回来后自动重新打开。</source>
        <translation> The tap goes on and reopens the device when it comes back.</translation>
    </message>
    <message>
        <source>%1已重新打开。</source>
        <translation>%1 reopened.</translation>
    </message>
    <message>
        <source>帧校验和错误</source>
        <translation>frame checksum wrong</translation>
    </message>
    <message>
        <source>周期 %1 ms</source>
        <translation>cycle %1 ms</translation>
    </message>
    <message>
        <source>短帧：应为 %1 字节</source>
        <translation>short frame: expected %1 bytes</translation>
    </message>
    <message>
        <source>长帧：应为 %1 字节</source>
        <translation>long frame: expected %1 bytes</translation>
    </message>
    <message>
        <source>49 字节但校验和不对，不是初始化报文</source>
        <translation>49 bytes but wrong checksum, not an init message</translation>
    </message>
    <message>
        <source>帧长未知</source>
        <translation>frame length unknown</translation>
    </message>
    <message>
        <source>报文过长，分段记录</source>
        <translation>message too long, logged in parts</translation>
    </message>
    <message>
        <source>首字节 %1 ms</source>
        <translation>first byte after %1 ms</translation>
    </message>
    <message>
        <source>短应答：应为 %1 字节</source>
        <translation>short reply: expected %1 bytes</translation>
    </message>
    <message>
        <source>时限之后到达</source>
        <translation>arrived after the time limit</translation>
    </message>
    <message>
        <source>主机未等应答即发出下一报文</source>
        <translation>host sent again before the reply</translation>
    </message>
    <message>
        <source>应答在时限之后才完整</source>
        <translation>reply complete only after the time limit</translation>
    </message>
</context>
<context>
    <name>TapSource</name>
    <message>
        <source>线路监听</source>
        <translation>Line tap</translation>
    </message>
</context>
<context>
    <name>Texts</name>
    <message>
        <source>信息提示:</source>
        <translation>Info: </translation>
    </message>
    <message>
        <source>信息提示:初始化数据已经发送！</source>
        <translation>Info: init data sent!</translation>
    </message>
    <message>
        <source>信息提示:数据接收中......</source>
        <translation>Info: receiving data......</translation>
    </message>
    <message>
        <source>信息提示:应答超时！</source>
        <translation>Info: reply timed out!</translation>
    </message>
    <message>
        <source>信息提示:数据长度SD_in_len和SD_out_len不能为0！</source>
        <translation>Info: SD_in_len and SD_out_len cannot be 0!</translation>
    </message>
    <message>
        <source>信息提示:第 %1 字节超出范围(0-FF)！</source>
        <translation>Info: byte %1 out of range (0-FF)!</translation>
    </message>
    <message>
        <source>信息提示:配置助手的数值将在打开初始化窗口时填入</source>
        <translation>Info: the assistant&apos;s values are filled in when the init window opens</translation>
    </message>
    <message>
        <source>信息提示:已打开配置 %1</source>
        <translation>Info: opened profile %1</translation>
    </message>
    <message>
        <source>信息提示:配置已保存到 %1</source>
        <translation>Info: profile saved to %1</translation>
    </message>
    <message>
        <source>未确认：发送仍用旧报文</source>
        <translation>Unconfirmed: old msg</translation>
    </message>
    <message>
        <source>未确认：发送将发全 0 报文</source>
        <translation>Unconfirmed: all zeros</translation>
    </message>
    <message>
        <source>字段已修改，尚未确认：发送报文仍发送上次确认的报文。按“数据确认”后才发送字段中的数值。</source>
        <translation>Fields changed, not confirmed: Send still sends the last confirmed message. The fields&apos; values are sent only after &quot;Confirm Data&quot;.</translation>
    </message>
    <message>
        <source>报文还没有确认过：发送报文将发送 49 个 00 字节。按“数据确认”后才发送字段中的数值。</source>
        <translation>No message confirmed yet: Send will send 49 bytes 00. The fields&apos; values are sent only after &quot;Confirm Data&quot;.</translation>
    </message>
    <message>
        <source>信息提示:配置助手的数值已填入，尚未确认：发送报文仍发送上次确认的报文</source>
        <translation>Info: assistant values filled in, not confirmed: Send still sends the last confirmed message</translation>
    </message>
    <message>
        <source>信息提示:配置助手的数值已填入，尚未确认：发送报文将发送全 0 报文</source>
        <translation>Info: assistant values filled in, not confirmed: Send sends all zeros</translation>
    </message>
    <message>
        <source>发送数据次数:</source>
        <translation>Sends: </translation>
    </message>
    <message>
        <source>通讯次数：</source>
        <translation>Exchanges: </translation>
    </message>
    <message>
        <source>端口选择：</source>
        <translation>Port: </translation>
    </message>
    <message>
        <source>设置：</source>
        <translation>Settings:</translation>
    </message>
    <message>
        <source>设置: </source>
        <translation>Settings: </translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>通讯数据出现错误,如果初始化正确后，请进入数据交换窗口!</source>
        <translation>Communication data error. Once the initialization is correct, go to the data exchange window!</translation>
    </message>
    <message>
        <source>信息提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>初始化正确后才可以进行数据交换或参数设置不被允许！</source>
        <translation>Data exchange only after a correct initialization, or the settings are not allowed!</translation>
    </message>
    <message>
        <source>出错提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请计算校验和</source>
        <translation>Please calculate the checksum</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>端口设置错误，请检查！</source>
        <translation>Port settings are wrong, please check!</translation>
    </message>
</context>
<context>
    <name>WireLog</name>
    <message>
        <source>无法打开通讯记录文件 %1（%2），没有开始记录。</source>
        <translation>Cannot open the log file %1 (%2); logging not started.</translation>
    </message>
    <message>
        <source>通讯记录文件 %1 写入失败（%2），记录已停止。</source>
        <translation>Writing the log file %1 failed (%2); logging stopped.</translation>
    </message>
</context>
<context>
    <name>WireLogIndex</name>
    <message>
        <source>第 1 行不是通讯记录的表头（应为 %1）</source>
        <translation>Line 1 is not the log&apos;s header (should be %1)</translation>
    </message>
    <message>
        <source>第 %1 行不完整（文件在行中结束）：%2，已略去</source>
        <translation>Line %1 incomplete (the file ends inside it): %2; skipped</translation>
    </message>
    <message>
        <source>第 %1 行无法读取：%2，已略去</source>
        <translation>Line %1 unreadable: %2; skipped</translation>
    </message>
    <message>
        <source>第 %1 行没有行尾，文件可能不完整</source>
        <translation>Line %1 has no line end; the file may be incomplete</translation>
    </message>
    <message>
        <source>第 %1 行的时间比上一行早 %2 微秒</source>
        <translation>Line %1 is %2 µs earlier than the line before</translation>
    </message>
</context>
<context>
    <name>WireLogReader</name>
    <message>
        <source>第 %1 列（%2）%3</source>
        <translation>column %1 (%2)%3</translation>
    </message>
    <message>
        <source>的引号没有结束</source>
        <translation>: quote not closed</translation>
    </message>
    <message>
        <source>中的引号没有成对</source>
        <translation>: quotes not paired</translation>
    </message>
    <message>
        <source>含有不在引号中的引号或换行</source>
        <translation>: quote or line break outside quotes</translation>
    </message>
    <message>
        <source>只有 %1 列，应为 %2 列</source>
        <translation>only %1 columns, should be %2</translation>
    </message>
    <message>
        <source>不是 ISO 8601 时间，例如 2024-05-01T14:03:22.123+08:00</source>
        <translation>: not an ISO 8601 time such as 2024-05-01T14:03:22.123+08:00</translation>
    </message>
    <message>
        <source>不是整数</source>
        <translation>: not an integer</translation>
    </message>
    <message>
        <source>应为 TX、RX 或空</source>
        <translation>: should be TX, RX or empty</translation>
    </message>
    <message>
        <source>不是已知的类型</source>
        <translation>: not a known kind</translation>
    </message>
    <message>
        <source>不是字节数</source>
        <translation>: not a byte count</translation>
    </message>
    <message>
        <source>与长度 %1 不符</source>
        <translation>: does not match the length %1</translation>
    </message>
    <message>
        <source>不是十六进制字节</source>
        <translation>: not hex bytes</translation>
    </message>
    <message>
        <source>不是微秒数</source>
        <translation>: not a number of microseconds</translation>
    </message>
</context>
<context>
    <name>WireRecord</name>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1 波特</source>
        <translation>%1 baud</translation>
    </message>
    <message>
        <source>丢弃未读的 %1 字节</source>
        <translation>%1 unread bytes dropped</translation>
    </message>
    <message>
        <source>第 %1 次</source>
        <translation>#%1</translation>
    </message>
    <message>
        <source>第 %1 次交换</source>
        <translation>exchange #%1</translation>
    </message>
    <message>
        <source>不计数</source>
        <translation>not counted</translation>
    </message>
    <message>
        <source>接受</source>
        <translation>accepted</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>rejected</translation>
    </message>
    <message>
        <source>校验和错误</source>
        <translation>checksum error</translation>
    </message>
    <message>
        <source>前 %1 字节已记为多余字节</source>
        <translation>preceded by %1 bytes logged as stray</translation>
    </message>
    <message>
        <source>应答超时：已收到 %1 字节，丢弃</source>
        <translation>reply timed out: %1 bytes received, discarded</translation>
    </message>
    <message>
        <source>应答超时：未收到字节</source>
        <translation>reply timed out: no bytes received</translation>
    </message>
    <message>
        <source>等待中止：已收到 %1 字节，未作应答</source>
        <translation>wait ended: %1 bytes received, not taken as a reply</translation>
    </message>
    <message>
        <source>等待中止</source>
        <translation>wait ended</translation>
    </message>
    <message>
        <source>应答之后多出</source>
        <translation>surplus after the reply</translation>
    </message>
    <message>
        <source>无等待时到达（迟到或未请求）</source>
        <translation>arrived while not waiting (late or unsolicited)</translation>
    </message>
    <message>
        <source>清除接收缓冲区，丢弃 %1 字节</source>
        <translation>receive buffer cleared, %1 bytes dropped</translation>
    </message>
    <message>
        <source>端口打开</source>
        <translation>Port open</translation>
    </message>
    <message>
        <source>端口关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>端口断开</source>
        <translation>Port lost</translation>
    </message>
    <message>
        <source>初始化报文</source>
        <translation>Init message</translation>
    </message>
    <message>
        <source>初始化应答</source>
        <translation>Init reply</translation>
    </message>
    <message>
        <source>交换帧</source>
        <translation>Exchange frame</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>交换应答</source>
        <translation>Exchange reply</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Timeout</translation>
    </message>
    <message>
        <source>中止丢弃</source>
        <translation>Discarded</translation>
    </message>
    <message>
        <source>多余字节</source>
        <translation>Stray bytes</translation>
    </message>
    <message>
        <source>清除缓冲</source>
        <translation>Buffer cleared</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>TX</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>RX</translation>
    </message>
</context>
</TS>
