<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Texts</name>
    <message>
        <source>信息提示:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:初始化数据已经发送！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:数据接收中......</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:应答超时！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:数据长度SD_in_len和SD_out_len不能为0！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:第 %1 字节超出范围(0-FF)！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:配置助手的数值将在打开初始化窗口时填入</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:已打开配置 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:配置已保存到 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未确认：发送仍用旧报文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未确认：发送将发全 0 报文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>字段已修改，尚未确认：发送报文仍发送上次确认的报文。按“数据确认”后才发送字段中的数值。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>报文还没有确认过：发送报文将发送 49 个 00 字节。按“数据确认”后才发送字段中的数值。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:配置助手的数值已填入，尚未确认：发送报文仍发送上次确认的报文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示:配置助手的数值已填入，尚未确认：发送报文将发送全 0 报文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发送数据次数:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯次数：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口选择：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯数据出现错误,如果初始化正确后，请进入数据交换窗口!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>信息提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>初始化正确后才可以进行数据交换或参数设置不被允许！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>出错提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请计算校验和</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口设置错误，请检查！</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
