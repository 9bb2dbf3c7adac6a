<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ByteFieldRow</name>
    <message>
        <source>粘贴的内容不是十六进制字节，未粘贴。可粘贴的形式如 13 06 FA、1306FA、0x13,0x06。</source>
        <translation>The pasted text is not hex bytes; nothing was pasted. Forms that can be pasted: 13 06 FA, 1306FA, 0x13,0x06.</translation>
    </message>
    <message>
        <source>粘贴的内容有 %1 个字节，从第 %2 字节起只有 %3 个字段，未粘贴。</source>
        <translation>The pasted text has %1 bytes, but from byte %2 on there are only %3 fields; nothing was pasted.</translation>
    </message>
    <message>
        <source>第 %1 个字段不能编辑，未粘贴。</source>
        <translation>Field %1 cannot be edited; nothing was pasted.</translation>
    </message>
    <message>
        <source>这一行字段都是空的，没有可复制的字节。</source>
        <translation>All fields of this row are empty; there are no bytes to copy.</translation>
    </message>
    <message>
        <source>复制整行字节</source>
        <translation>Copy Bytes of Whole Row</translation>
    </message>
</context>
<context>
    <name>DlgAbout</name>
    <message>
        <source>关于MODBUS通讯系统</source>
        <translation>About MODBUS Communication System</translation>
    </message>
    <message>
        <source>嵌入式PROFIBUS总线桥调试系统</source>
        <translation>PROFIBUS Bridge Debugging System</translation>
    </message>
    <message>
        <source>版本：V2.1</source>
        <translation>Version: V2.1</translation>
    </message>
    <message>
        <source>版权所有 (C) Quillon有限公司</source>
        <translation>Copyright (C) Quillon Co., Ltd.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>嵌入式PROFIBUS总线桥调试系统</source>
        <comment>tooltip</comment>
        <translation>Embedded PROFIBUS Bridge Debugging System</translation>
    </message>
</context>
<context>
    <name>DlgAssistant</name>
    <message>
        <source>配置助手</source>
        <translation>Configuration Assistant</translation>
    </message>
    <message>
        <source>；</source>
        <comment>between the meanings of one module&apos;s identifiers</comment>
        <translation>; </translation>
    </message>
    <message>
        <source>站号 (十进制)</source>
        <translation>Station address (decimal)</translation>
    </message>
    <message>
        <source>ID号 (十六进制)</source>
        <translation>Ident number (hex)</translation>
    </message>
    <message>
        <source>站号 (十进制):</source>
        <translation>Station address (decimal):</translation>
    </message>
    <message>
        <source>ID号 (十六进制):</source>
        <translation>Ident number (hex):</translation>
    </message>
    <message>
        <source>GSD 文件的模块</source>
        <translation>Modules of the GSD file</translation>
    </message>
    <message>
        <source>GSD 文件</source>
        <translation>GSD file</translation>
    </message>
    <message>
        <source>打开 GSD(&amp;O)…</source>
        <translation>&amp;Open GSD…</translation>
    </message>
    <message>
        <source>加入所选模块(&amp;A)</source>
        <translation>&amp;Add Selected Module</translation>
    </message>
    <message>
        <source>自定义模块</source>
        <translation>Custom module</translation>
    </message>
    <message>
        <source>格式</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>通用格式 (1 字节, 长度 1–16)</source>
        <translation>General format (1 byte, length 1–16)</translation>
    </message>
    <message>
        <source>特殊格式 (带长度字节, 长度 1–64)</source>
        <translation>Special format (with length bytes, length 1–64)</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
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
        <translation>Input and output</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>字节</source>
        <translation>Byte</translation>
    </message>
    <message>
        <source>字</source>
        <translation>Word</translation>
    </message>
    <message>
        <source>一致性</source>
        <translation>Consistency</translation>
    </message>
    <message>
        <source>按字节或字一致</source>
        <translation>Per byte or word</translation>
    </message>
    <message>
        <source>整体一致</source>
        <translation>Whole length</translation>
    </message>
    <message>
        <source>长度</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>加入自定义模块(&amp;D)</source>
        <translation>A&amp;dd Custom Module</translation>
    </message>
    <message>
        <source>格式:</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>方向:</source>
        <translation>Direction:</translation>
    </message>
    <message>
        <source>长度:</source>
        <translation>Length:</translation>
    </message>
    <message>
        <source>单位:</source>
        <translation>Unit:</translation>
    </message>
    <message>
        <source>一致性:</source>
        <translation>Consistency:</translation>
    </message>
    <message>
        <source>I/O 配置 (按顺序写入配置字段)</source>
        <translation>I/O configuration (written to the configuration fields in this order)</translation>
    </message>
    <message>
        <source>配置模块</source>
        <translation>Configuration modules</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>标识字节</source>
        <translation>Identifier bytes</translation>
    </message>
    <message>
        <source>含义</source>
        <translation>Meaning</translation>
    </message>
    <message>
        <source>上移(&amp;U)</source>
        <translation>Move &amp;Up</translation>
    </message>
    <message>
        <source>下移(&amp;N)</source>
        <translation>Move Dow&amp;n</translation>
    </message>
    <message>
        <source>删除(&amp;R)</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>应用后数值填入初始化窗口的字段，仍需按“数据确认”；在此之前发送报文仍发送上次确认的报文。</source>
        <translation>Apply fills the values into the fields of the initialization window; you still have to press &quot;Confirm Data&quot;. Until then, Send still sends the message last confirmed.</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>…另有 %1 处</source>
        <translation>…and %1 more</translation>
    </message>
    <message>
        <source>GSD 文件中有无法读出的内容，其余模块照常列出：
%1</source>
        <translation>Parts of the GSD file could not be read; the other modules are listed as usual:
%1</translation>
    </message>
    <message>
        <source>无法使用这个文件：
%1</source>
        <translation>This file cannot be used:
%1</translation>
    </message>
    <message>
        <source>打开 GSD 文件</source>
        <translation>Open GSD File</translation>
    </message>
    <message>
        <source>GSD 文件 (*.gsd *.gse *.gsg *.gsi *.gsf *.gsp *.gss *.gsz *.GSD);;所有文件 (*)</source>
        <translation>GSD files (*.gsd *.gse *.gsg *.gsi *.gsf *.gsp *.gss *.gsz *.GSD);;All files (*)</translation>
    </message>
    <message>
        <source>%1 %2，整体一致</source>
        <translation>%1 %2, consistent over the whole length</translation>
    </message>
    <message>
        <source>标识字节: %1</source>
        <translation>Identifier bytes: %1</translation>
    </message>
    <message>
        <source>写入: CFG_LEN = %1，配置字节: %2</source>
        <translation>Writes: CFG_LEN = %1, configuration bytes: %2</translation>
    </message>
    <message>
        <source>(无)</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>合计: 输入 %1 字节 (SD_in_len 一侧)，输出 %2 字节 (SD_out_len 一侧)</source>
        <translation>Total: input %1 bytes (SD_in_len side), output %2 bytes (SD_out_len side)</translation>
    </message>
    <message>
        <source>最后一个标识缺少长度字节或厂商数据。</source>
        <translation>The last identifier lacks its length bytes or manufacturer data.</translation>
    </message>
    <message>
        <source>= %1H，126 是出厂默认地址</source>
        <translation>= %1H, 126 is the factory default address</translation>
    </message>
    <message>
        <source>= %1H，127 是广播地址</source>
        <translation>= %1H, 127 is the broadcast address</translation>
    </message>
    <message>
        <source>= %1H，超出从站地址 0–125</source>
        <translation>= %1H, outside the slave addresses 0–125</translation>
    </message>
    <message>
        <source>= %1 (十进制)</source>
        <translation>= %1 (decimal)</translation>
    </message>
</context>
<context>
    <name>DlgPortSet</name>
    <message>
        <source>端口设置</source>
        <translation>Port Settings</translation>
    </message>
    <message>
        <source>通讯端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>偶校验</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>字长</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>没有对应的串口设备</source>
        <translation>No serial device for this port</translation>
    </message>
    <message>
        <source>%1
已打开，低延迟模式：开</source>
        <translation>%1
Open, low-latency mode: on</translation>
    </message>
    <message>
        <source>%1
已打开，低延迟模式：关（设备不支持）</source>
        <translation>%1
Open, low-latency mode: off (not supported by the device)</translation>
    </message>
</context>
<context>
    <name>FileDialogs</name>
    <message>
        <source>查找范围：</source>
        <translation>Look in:</translation>
    </message>
    <message>
        <source>文件名：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>文件类型：</source>
        <translation>Files of type:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>“%1”已经存在。
要替换它吗？</source>
        <translation>&quot;%1&quot; already exists.
Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>InitWindowRules</name>
    <message>
        <source>站号</source>
        <translation>Station no.</translation>
    </message>
    <message>
        <source>ID号高位</source>
        <translation>Ident high</translation>
    </message>
    <message>
        <source>ID号低位</source>
        <translation>Ident low</translation>
    </message>
    <message>
        <source>I/O配置数据长CFG_LEN&lt;=20</source>
        <translation>I/O cfg length CFG_LEN&lt;=20</translation>
    </message>
    <message>
        <source>接收数据长SD_in_len</source>
        <translation>Rx length SD_in_len</translation>
    </message>
    <message>
        <source>发送数据长SD_out_len</source>
        <translation>Tx length SD_out_len</translation>
    </message>
    <message>
        <source>用户参数长度User_Prm_Dada_len</source>
        <translation>User prm length User_Prm_Dada_len</translation>
    </message>
    <message>
        <source>校验和</source>
        <translation>Chksum</translation>
    </message>
    <message>
        <source>I/O配置数据%1</source>
        <translation>I/O config %1</translation>
    </message>
    <message>
        <source>***不用</source>
        <translation>***unused</translation>
    </message>
    <message>
        <source>I/O配置数据长CFG_LEN&lt;=20</source>
        <comment>tooltip</comment>
        <translation>I/O configuration data length CFG_LEN&lt;=20</translation>
    </message>
    <message>
        <source>接收数据长SD_in_len</source>
        <comment>tooltip</comment>
        <translation>Receive data length SD_in_len</translation>
    </message>
    <message>
        <source>发送数据长SD_out_len</source>
        <comment>tooltip</comment>
        <translation>Send data length SD_out_len</translation>
    </message>
    <message>
        <source>用户参数长度User_Prm_Dada_len</source>
        <comment>tooltip</comment>
        <translation>User parameter length User_Prm_Dada_len</translation>
    </message>
    <message>
        <source>I/O配置数据%1</source>
        <comment>tooltip</comment>
        <translation>I/O configuration data %1</translation>
    </message>
    <message>
        <source>校验和</source>
        <comment>tooltip</comment>
        <translation>Checksum</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>语言(&amp;L)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>下次启动时生效</source>
        <translation>Takes effect at the next start</translation>
    </message>
</context>
<context>
    <name>Launcher</name>
    <message>
        <source>--log：%1</source>
        <translation>--log: %1</translation>
    </message>
    <message>
        <source>--profile：%1</source>
        <translation>--profile: %1</translation>
    </message>
    <message>
        <source>--com %1=%2：设备 %2 不存在，开启端口 %1 会失败（接上设备后即可开启）。</source>
        <translation>--com %1=%2: device %2 does not exist; opening port %1 will fail (it can be opened once the device is connected).</translation>
    </message>
    <message>
        <source>启动选项有问题，程序照常运行：

%1</source>
        <translation>There are problems with the start options; the program runs as usual:

%1</translation>
    </message>
</context>
<context>
    <name>MessageBoxes</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Pictures</name>
    <message>
        <source>嵌入式PROFIBUS总线桥调试系统</source>
        <translation>PROFIBUS Bridge Debugging System</translation>
    </message>
</context>
<context>
    <name>ProfileDialogs</name>
    <message>
        <source>Lorvik 配置 (*.lorvik.json *.json);;所有文件 (*)</source>
        <translation>Lorvik profiles (*.lorvik.json *.json);;All files (*)</translation>
    </message>
    <message>
        <source>打开配置</source>
        <translation>Open Profile</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save Profile</translation>
    </message>
    <message>
        <source>配置说明（站点、用途等，可以留空）：</source>
        <translation>Profile description (site, purpose and so on; may be left empty):</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>frmExchange</name>
    <message>
        <source>交换数据</source>
        <translation>Data Exchange</translation>
    </message>
    <message>
        <source>发送数据（PROFIBUS主站接收）：</source>
        <translation>Send data (master receives):</translation>
    </message>
    <message>
        <source>接收数据（PROFIBUS主站输出）：</source>
        <translation>Receive data (master output):</translation>
    </message>
    <message>
        <source>发送数据确认</source>
        <translation>Confirm Data</translation>
    </message>
    <message>
        <source>单次发送</source>
        <translation>Send Once</translation>
    </message>
    <message>
        <source>连续发送</source>
        <translation>Continuous</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>发送数据（PROFIBUS主站接收）：</source>
        <comment>tooltip</comment>
        <translation>Send data (the PROFIBUS master receives it):</translation>
    </message>
    <message>
        <source>接收数据（PROFIBUS主站输出）：</source>
        <comment>tooltip</comment>
        <translation>Receive data (the PROFIBUS master outputs it):</translation>
    </message>
    <message>
        <source>发送数据确认</source>
        <comment>tooltip</comment>
        <translation>Confirm send data</translation>
    </message>
    <message>
        <source>连续发送</source>
        <comment>tooltip</comment>
        <translation>Send continuously</translation>
    </message>
</context>
<context>
    <name>frmInit</name>
    <message>
        <source>通讯初始化</source>
        <translation>Communication Initialization</translation>
    </message>
    <message>
        <source>初始化报文</source>
        <translation>Initialization message</translation>
    </message>
    <message>
        <source>接收报文</source>
        <translation>Received message</translation>
    </message>
    <message>
        <source>校验和:</source>
        <translation>Chksum:</translation>
    </message>
    <message>
        <source>数据确认</source>
        <translation>Confirm Data</translation>
    </message>
    <message>
        <source>发送报文</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>数据交换</source>
        <translation>Exchange</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>配置助手...</source>
        <translation>Assistant...</translation>
    </message>
    <message>
        <source>由模块或 GSD 文件生成站号、ID号和 I/O 配置 (Ctrl+G)</source>
        <translation>Configuration assistant: builds the station address, ident number and I/O configuration from modules or a GSD file (Ctrl+G)</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>#</translation>
    </message>
    <message>
        <source>数据</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>校验和:</source>
        <comment>tooltip</comment>
        <translation>Checksum</translation>
    </message>
    <message>
        <source>发送报文</source>
        <comment>tooltip</comment>
        <translation>Send message</translation>
    </message>
    <message>
        <source>数据交换</source>
        <comment>tooltip</comment>
        <translation>Data exchange</translation>
    </message>
    <message>
        <source>地址</source>
        <comment>tooltip</comment>
        <translation>Address</translation>
    </message>
</context>
<context>
    <name>frmLoad</name>
    <message>
        <source>进  入</source>
        <translation>Enter</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>打开配置</source>
        <translation>Open Profile</translation>
    </message>
    <message>
        <source>保存配置</source>
        <translation>Save Profile</translation>
    </message>
    <message>
        <source>嵌入式总线桥开发调试系统————Quillon有限公司</source>
        <translation>Embedded Bus Bridge Development and Debugging System — Quillon Co., Ltd.</translation>
    </message>
    <message>
        <source>数据交换窗口打开时不能打开初始化窗口：请先退出数据交换窗口，再载入初始化报文。</source>
        <translation>The initialization window cannot open while the data exchange window is open: exit the data exchange window first, then load the initialization message.</translation>
    </message>
    <message>
        <source>端口没有打开，初始化窗口不能打开：请先打开端口，再载入初始化报文。</source>
        <translation>The port is not open, so the initialization window cannot open: open the port first, then load the initialization message.</translation>
    </message>
    <message>
        <source>数据交换窗口没有打开：请先从主窗口的「控制」菜单或工具栏打开「数据交换」，再载入发送数据。</source>
        <translation>The data exchange window is not open: first open &quot;Data Exchange&quot; from the main window&apos;s &quot;Control&quot; menu or toolbar, then load the send data.</translation>
    </message>
    <message>
        <source>这一帧有 %1 个字节，当前发送长度是 %2 个字节，未载入。</source>
        <translation>This frame has %1 bytes but the current send length is %2 bytes; it was not loaded.</translation>
    </message>
    <message>
        <source>控制(&amp;C)</source>
        <translation>&amp;Control</translation>
    </message>
    <message>
        <source>初始化(&amp;I)</source>
        <translation>&amp;Initialize</translation>
    </message>
    <message>
        <source>配置助手(&amp;G)…</source>
        <translation>Confi&amp;guration Assistant…</translation>
    </message>
    <message>
        <source>数据交换(&amp;E)</source>
        <translation>Data &amp;Exchange</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>端口(&amp;P)</source>
        <translation>&amp;Port</translation>
    </message>
    <message>
        <source>开启端口(&amp;O)</source>
        <translation>&amp;Open Port</translation>
    </message>
    <message>
        <source>属性...(&amp;T)</source>
        <translation>Proper&amp;ties...</translation>
    </message>
    <message>
        <source>查看(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>通讯记录(&amp;M)</source>
        <translation>Co&amp;mmunication Log</translation>
    </message>
    <message>
        <source>线路监听(&amp;T)…</source>
        <translation>Line &amp;Tap…</translation>
    </message>
    <message>
        <source>模拟总线桥(&amp;B)…</source>
        <translation>&amp;Bridge Emulator…</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>内容(&amp;C)</source>
        <translation>&amp;Contents</translation>
    </message>
    <message>
        <source>关于Embeded Sys...(&amp;A)</source>
        <translation>&amp;About Embeded Sys...</translation>
    </message>
    <message>
        <source>打开配置(&amp;O)…</source>
        <translation>&amp;Open Profile…</translation>
    </message>
    <message>
        <source>保存配置(&amp;S)…</source>
        <translation>&amp;Save Profile…</translation>
    </message>
    <message>
        <source>最近的配置(&amp;R)</source>
        <translation>&amp;Recent Profiles</translation>
    </message>
    <message>
        <source>初始化</source>
        <translation>Initialize</translation>
    </message>
    <message>
        <source>数据交换</source>
        <translation>Data Exchange</translation>
    </message>
    <message>
        <source>端口设置</source>
        <translation>Port Settings</translation>
    </message>
    <message>
        <source>开启端口</source>
        <translation>Open Port</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>通讯端口状态</source>
        <translation>Communication port status</translation>
    </message>
    <message>
        <source>通讯端口设置</source>
        <translation>Communication port settings</translation>
    </message>
    <message>
        <source>运行时间</source>
        <translation>Run time</translation>
    </message>
    <message>
        <source>%1
配置没有打开，什么也没有改变。</source>
        <translation>%1
The profile was not opened; nothing was changed.</translation>
    </message>
    <message>
        <source>配置中的端口 %1、波特率 %2 没有能应用：%3
其余内容已经打开。</source>
        <translation>The profile&apos;s port %1 and baud rate %2 could not be applied: %3
The rest of the profile has been opened.</translation>
    </message>
    <message>
        <source>端口已开启，配置中的端口 %1、波特率 %2 没有应用，现在仍是端口 %3、波特率 %4。
需要时请关闭端口后再打开此配置，或在端口设置中选择。</source>
        <translation>The port is open, so the profile&apos;s port %1 and baud rate %2 were not applied; it is still port %3 at %4 baud.
If needed, close the port and open this profile again, or choose them in the port settings.</translation>
    </message>
    <message>
        <source>第 %1 字节超出范围(0-FF)，配置没有保存。</source>
        <translation>Byte %1 is out of range (0-FF); the profile was not saved.</translation>
    </message>
</context>
</TS>
