-- SPDX-License-Identifier: GPL-3.0-or-later
-- The city's database of ticket events: every office ships its history here.
-- Run once by the database's owner:  psql -d city -f central-schema.sql
-- Running it again changes nothing.
BEGIN;

CREATE SCHEMA IF NOT EXISTS calling;

-- The version of this schema; a server that finds another one ships nothing.
CREATE TABLE IF NOT EXISTS calling.schema_version (version integer NOT NULL);
INSERT INTO calling.schema_version (version)
SELECT 2 WHERE NOT EXISTS (SELECT 1 FROM calling.schema_version);

-- Which login role ships which office's events; the office sets its display name.
CREATE TABLE IF NOT EXISTS calling.offices (
    office text PRIMARY KEY CHECK (office ~ '^[A-Za-z0-9-]{1,32}$'),
    role name NOT NULL UNIQUE,
    name text
);

-- From version 1, keyed by the history file's identity and the event's row id in it:
-- the office gives the events of such a file the identity (the file's identity, twice
-- the row id), so the rows here are given the same, and each arrives once still.
DO $$
BEGIN
    IF EXISTS (SELECT FROM information_schema.columns WHERE table_schema = 'calling'
               AND table_name = 'events' AND column_name = 'file') THEN
        DROP INDEX IF EXISTS calling.events_by_issue;
        DROP INDEX IF EXISTS calling.events_issued_by_day;
        ALTER TABLE calling.events ADD COLUMN origin text, ADD COLUMN seq bigint,
            ADD COLUMN issue_origin text, ADD COLUMN issue_seq bigint;
        UPDATE calling.events SET origin = file, seq = 2 * id,
            issue_origin = CASE WHEN issue IS NOT NULL THEN file END, issue_seq = 2 * issue;
        ALTER TABLE calling.events DROP CONSTRAINT events_pkey;
        ALTER TABLE calling.events DROP COLUMN file, DROP COLUMN id, DROP COLUMN run,
            DROP COLUMN issue;
        ALTER TABLE calling.events ALTER COLUMN origin SET NOT NULL,
            ALTER COLUMN seq SET NOT NULL, ADD PRIMARY KEY (office, origin, seq);
        UPDATE calling.schema_version SET version = 2;
    END IF;
END
$$;

-- A table of events made before they were kept by month is set aside here, and its rows
-- are moved into the months below.
DO $$
BEGIN
    IF EXISTS (SELECT FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
               WHERE n.nspname = 'calling' AND c.relname = 'events' AND c.relkind = 'r') THEN
        DROP INDEX IF EXISTS calling.events_by_day, calling.events_by_issue,
            calling.events_issued_by_day;
        ALTER TABLE calling.events RENAME CONSTRAINT events_pkey TO events_unpartitioned_pkey;
        ALTER TABLE calling.events RENAME TO events_unpartitioned;
    END IF;
END
$$;

-- One row per event of an office day, as in each office's history file. An event's
-- identity is given once, when it happens, and kept in every copy of it: `origin` (the
-- random key of the server run that made it) and `seq` (its place in the office's own
-- sequence). `issue_origin` and `issue_seq` name the issued event of the ticket an event
-- concerns. `at` is the office's local time, `ms` the milliseconds since the epoch the
-- office's waits count with; `arrived` is when the centre took the row.
--
-- The events are kept in one table per month of their day, so that a day's report and
-- an office's check of a day read that month only, however many years the city keeps.
-- The key, the office and the event's identity, makes every event arrive once however
-- often and from whichever copy of the history it is sent. PostgreSQL's key of a table
-- kept by month must hold the month's column, so it holds the day as well: an event's day
-- is part of the event and every copy carries the same one, so the same event is still
-- refused the second time, and the offices' checks compare a day's rows as before.
CREATE TABLE IF NOT EXISTS calling.events (
    office text NOT NULL,
    origin text NOT NULL,
    seq bigint NOT NULL,
    day date NOT NULL,
    at timestamp NOT NULL,
    ms bigint NOT NULL,
    kind text NOT NULL,
    ticket integer NOT NULL,
    queue integer,
    counter integer,
    ahead integer,
    sent integer,
    remaining integer,
    issue_origin text,
    issue_seq bigint,
    arrived timestamptz NOT NULL DEFAULT clock_timestamp(),
    PRIMARY KEY (office, origin, seq, day)
) PARTITION BY RANGE (day);
-- Events of a month that has no table yet (an office shipping an old history, months
-- not made in time) are kept here until calling.add_months() moves them to their month.
CREATE TABLE IF NOT EXISTS calling.events_default PARTITION OF calling.events DEFAULT;

-- The day's events of an office, for the city's report and the offices' checks of a day.
CREATE INDEX IF NOT EXISTS events_by_day ON calling.events (day, office);
-- The events of a ticket, found from its issued event, for the city's report: the index
-- holds all the report reads of them, the day included, which the report bounds them by,
-- so it reads no table row. An office's sequence only goes up, so a day's tickets are one
-- range of it. It replaces an index of the same events without the day (building it on
-- a full table takes a while and holds the offices' inserts meanwhile).
DROP INDEX IF EXISTS calling.events_by_issue;
CREATE INDEX IF NOT EXISTS events_by_ticket ON calling.events (office, issue_seq)
    INCLUDE (issue_origin, seq, kind, sent, ms, day);
-- The tickets issued on a day, for the city's report.
CREATE INDEX IF NOT EXISTS events_issued_by_day ON calling.events (day)
    INCLUDE (office, origin, seq, ms, at) WHERE kind = 'issued';

-- The table of the month that begins on `first`, made when missing, with the events of
-- that month the default table held moved into it. Returns whether it was made. Offices'
-- inserts into the default table wait meanwhile, so none of that month slips in between.
CREATE OR REPLACE FUNCTION calling.add_month(first date) RETURNS boolean
    LANGUAGE plpgsql SET search_path = calling, pg_temp AS $$
DECLARE
    month text := 'events_' || to_char(first, 'YYYY_MM');
    next date := CAST(first + interval '1 month' AS date);
BEGIN
    IF first <> date_trunc('month', first) THEN
        RAISE EXCEPTION 'a month begins on its first day, not on %', first;
    END IF;
    IF to_regclass('calling.' || month) IS NOT NULL THEN
        RETURN false;
    END IF;
    LOCK TABLE calling.events_default IN EXCLUSIVE MODE;
    EXECUTE format('CREATE TABLE calling.%I (LIKE calling.events INCLUDING DEFAULTS)', month);
    EXECUTE format('WITH moved AS (DELETE FROM calling.events_default WHERE day >= %L AND '
                   'day < %L RETURNING *) INSERT INTO calling.%I SELECT * FROM moved',
                   first, next, month);
    EXECUTE format('ALTER TABLE calling.events ATTACH PARTITION calling.%I '
                   'FOR VALUES FROM (%L) TO (%L)', month, first, next);
    RETURN true;
END
$$;

-- The tables of this month and the next `ahead` months, and of every month the default
-- table holds events of. Run by the DBA every month (see the city's README), and by this
-- file; returns how many tables it made.
CREATE OR REPLACE FUNCTION calling.add_months(ahead integer DEFAULT 12) RETURNS integer
    LANGUAGE sql SET search_path = calling, pg_temp AS $$
    SELECT count(*) FILTER (WHERE calling.add_month(first))::integer FROM (
        SELECT DISTINCT CAST(date_trunc('month', day) AS date) AS first
        FROM calling.events_default
        UNION
        SELECT CAST(date_trunc('month', current_date) + n * interval '1 month' AS date)
        FROM generate_series(0, ahead) n) months
$$;

-- The rows of a table set aside above go to their months, and the coming months are made.
DO $$
BEGIN
    IF to_regclass('calling.events_unpartitioned') IS NOT NULL THEN
        PERFORM calling.add_month(first) FROM (SELECT DISTINCT CAST(date_trunc('month', day)
            AS date) AS first FROM calling.events_unpartitioned) months;
        INSERT INTO calling.events (office, origin, seq, day, at, ms, kind, ticket, queue,
            counter, ahead, sent, remaining, issue_origin, issue_seq, arrived)
        SELECT office, origin, seq, day, at, ms, kind, ticket, queue, counter, ahead, sent,
            remaining, issue_origin, issue_seq, arrived FROM calling.events_unpartitioned;
        DROP TABLE calling.events_unpartitioned;
    END IF;
    PERFORM calling.add_months();
END
$$;

-- The office logins are members of vorenta_office, the report logins of vorenta_report.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'vorenta_office') THEN
        CREATE ROLE vorenta_office NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'vorenta_report') THEN
        CREATE ROLE vorenta_report NOLOGIN;
    END IF;
END
$$;

-- The office of the login that runs the statement.
CREATE OR REPLACE FUNCTION calling.my_office() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = calling, pg_temp
    AS $$ SELECT office FROM calling.offices WHERE role = session_user $$;

-- An office names itself, and only itself. A name is data: a line break, an escape or a
-- mark that turns text around could forge a line of the city's report or drive the
-- terminal it is printed on, so a name holding one is refused, as is a very long one.
CREATE OR REPLACE FUNCTION calling.name_office(new_name text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = calling, pg_temp
    AS $$
BEGIN
    IF new_name ~ '[\x01-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]' OR length(new_name) > 100 THEN
        RAISE EXCEPTION 'an office name holds no control character and at most 100 characters'
            USING ERRCODE = 'check_violation';
    END IF;
    UPDATE calling.offices SET name = new_name WHERE role = session_user;
END
$$;

-- A new office: its login (made when missing), a member of vorenta_office, tied to its
-- code, and allowed `connections` at once: the office ships through one, and a network
-- cut may leave one or two behind until the centre's keep-alives end them; e.g.
--   SELECT calling.add_office('office_varoshaza', 'VH-1');
DROP FUNCTION IF EXISTS calling.add_office(name, text);
CREATE OR REPLACE FUNCTION calling.add_office(login name, code text, connections integer DEFAULT 3)
    RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = login) THEN
        EXECUTE format('CREATE ROLE %I LOGIN', login);
    END IF;
    EXECUTE format('ALTER ROLE %I CONNECTION LIMIT %s', login, connections);
    EXECUTE format('GRANT vorenta_office TO %I', login);
    INSERT INTO calling.offices (office, role) VALUES (code, login);
END
$$;

REVOKE ALL ON ALL TABLES IN SCHEMA calling FROM PUBLIC;
REVOKE ALL ON FUNCTION calling.my_office(), calling.name_office(text),
    calling.add_office(name, text, integer), calling.add_month(date), calling.add_months(integer)
    FROM PUBLIC;

-- Least privilege in this database: only the city's logins connect to it, and nobody but
-- its owner makes temporary tables or large objects here (an office's login could
-- otherwise fill the centre's disk with them). Which other databases a login may enter
-- is pg_hba.conf's to say.
DO $$
BEGIN
    EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO vorenta_office, vorenta_report',
                   current_database());
END
$$;
REVOKE EXECUTE ON FUNCTION lo_creat(integer), lo_create(oid), lo_import(text),
    lo_import(text, oid), lo_from_bytea(oid, bytea) FROM PUBLIC;
GRANT USAGE ON SCHEMA calling TO vorenta_office, vorenta_report;
GRANT SELECT ON calling.schema_version TO vorenta_office, vorenta_report;
GRANT SELECT ON calling.offices TO vorenta_report;
GRANT SELECT, INSERT ON calling.events TO vorenta_office;
GRANT SELECT ON calling.events TO vorenta_report;
GRANT EXECUTE ON FUNCTION calling.my_office(), calling.name_office(text) TO vorenta_office;

-- Row-level security: an office writes and reads its own rows only and can neither
-- change nor delete any (no UPDATE or DELETE is granted); the reports read them all.
-- The office is looked up once per statement (a subquery), not once per row.
ALTER TABLE calling.events ENABLE ROW LEVEL SECURITY;
ALTER TABLE calling.events FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS office_inserts_own ON calling.events;
DROP POLICY IF EXISTS office_reads_own ON calling.events;
DROP POLICY IF EXISTS report_reads_all ON calling.events;
CREATE POLICY office_inserts_own ON calling.events FOR INSERT TO vorenta_office
    WITH CHECK (office = (SELECT calling.my_office()));
CREATE POLICY office_reads_own ON calling.events FOR SELECT TO vorenta_office
    USING (office = (SELECT calling.my_office()));
CREATE POLICY report_reads_all ON calling.events FOR SELECT TO vorenta_report USING (true);

COMMIT;
