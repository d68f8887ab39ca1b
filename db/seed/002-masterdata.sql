-- Master data: head office and built-in administrator of a new account set

-- Kind 总公司 keeps the first department and branch codes at 1001 and 2001.
INSERT INTO t_jgsz (机构编码, 机构名称, 机构性质, 机构说明)
VALUES ('0001', '总公司', '总公司', '公司总部');

-- The password stays null: it is set by the tool that creates the account set.
INSERT INTO t_rybm (ID, 人员名称, login, 人员编码, 人员暗码, 机构名称, 机构编码, 系统权限)
VALUES (1, 'sys', 'sys', '00010001', NULL, '总公司', '0001', '系统用户');
